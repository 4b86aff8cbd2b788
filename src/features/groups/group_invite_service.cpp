/*
 * Talks to the group invite endpoints in two layers of coroutines. The lower calls send one
 * request each through inviteReply() and read the reply map into a result struct with a success
 * flag. The upper ones, loadInvite(), requireGroupQrId() and applyOrFail(), turn that struct into
 * either a value or an error text for the user. loadInvite() goes one step further and matches the
 * preview against the local conversations.
 */
#include "features/groups/group_invite_service.h"

#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/error_text.h"
#include "core/net/path_segment.h"
#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

// The invite endpoints' reply map: a body that is not a JSON object is a
// format failure, not an "unknown" one.
QCoro::Task<QVariantMap> inviteReply(std::function<QCoro::Task<HttpOutcome>()> operation) {
    // The operation is started inside the try as well as awaited there, so an exception from
    // either step becomes a reply map with success false. Callers then have one shape to read,
    // whatever went wrong.
    try {
        auto run = operation();
        const HttpOutcome outcome = co_await std::move(run);
        if (!outcome.ok()) co_return apiErrorResult(outcome.error());
        const QVariant& data = outcome.response().data;
        if (data.typeId() != QMetaType::QVariantMap) {
            co_return QVariantMap{{"success", false}, {"message", QStringLiteral("服务器返回格式异常")}};
        }
        co_return data.toMap();
    } catch (...) {
        co_return QVariantMap{{"success", false},
                              {"message", error_text::unknownError(describeException(std::current_exception()))}};
    }
}

// Strict about the type: a missing key, the text "true" or the number 1 all count as failure; only
// a real boolean true passes.
bool inviteSuccess(const QVariantMap& reply) {
    const QVariant s = reply.value(QStringLiteral("success"));
    return s.typeId() == QMetaType::Bool && s.toBool();
}

// A missing or null message stays an empty optional, so the upper calls can tell it from a sent
// text before they fall back to their own wording.
std::optional<QString> inviteMessage(const QVariantMap& reply) {
    const QVariant m = reply.value(QStringLiteral("message"));
    if (!m.isValid() || m.isNull()) return std::nullopt;
    return toStringOrEmpty(m);
}

// Takes the first key whose value is present and not null, in the order given. An empty string
// counts as present: with no groupAvatarUrl and an empty avatarUrl, group_avatar is not looked at,
// and the fallback is not used either.
QString inviteText(const QVariantMap& m, std::initializer_list<const char*> keys, const QString& fallback = {}) {
    for (const char* k : keys) {
        const QVariant v = m.value(QLatin1String(k));
        if (v.isValid() && !v.isNull()) return toStringOrEmpty(v);
    }
    return fallback;
}

}  // namespace

GroupInviteInfo GroupInviteInfo::fromData(const QVariantMap& d) {
    GroupInviteInfo info;
    info.conversationId = inviteText(d, {"conversationId"});
    info.groupName = inviteText(d, {"groupName"}, QStringLiteral("Group"));
    info.groupAvatarUrl = inviteText(d, {"groupAvatarUrl", "avatarUrl", "group_avatar"});
    info.memberCount = static_cast<int>(toIntOr(d.value(QStringLiteral("memberCount")), 0));
    info.announcement = inviteText(d, {"announcement"});
    info.generatorName = inviteText(d, {"generatorName"});
    info.generatorAvatarUrl = inviteText(d, {"generatorAvatarUrl"});
    return info;
}

// Both members get a usable default when the argument is null, so the methods use them without
// checking.
GroupInviteService::GroupInviteService(std::shared_ptr<ConversationStore> conversations, ApiClient* api)
    : conversations_(conversations ? std::move(conversations) : std::make_shared<NoConversationStore>()),
      api_(api ? api : &ApiClient::instance()) {}

GroupInviteService createGroupInviteService(std::shared_ptr<ConversationStore> conversations) {
    return GroupInviteService(std::move(conversations));
}

QCoro::Task<GroupQrCodeResult> GroupInviteService::generateGroupQr(QString conversationId) const {
    // The request lambda captures this pointer and the body by value, so it does not refer back to
    // the service object, which may be a temporary.
    ApiClient* api = api_;
    const QVariantMap body{{QStringLiteral("conversationId"), conversationId}};
    auto call = inviteReply([api, body] {
        return api->httpClient().post(QStringLiteral("/api/invite/generate-group-qr"), HttpBody::json(body));
    });
    const QVariantMap reply = co_await std::move(call);
    GroupQrCodeResult r;
    r.success = inviteSuccess(reply);
    r.message = inviteMessage(reply);
    const QVariant data = reply.value(QStringLiteral("data"));
    // The id is set as soon as the key exists, even if its text is empty; that is why
    // requireGroupQrId() tests for both a value and a non-empty one.
    if (data.typeId() == QMetaType::QVariantMap && data.toMap().contains(QStringLiteral("encryptedGroupId"))) {
        r.encryptedGroupId = toStringOrEmpty(data.toMap().value(QStringLiteral("encryptedGroupId")));
    }
    co_return r;
}

QCoro::Task<GroupInviteInfoResult> GroupInviteService::getGroupInviteInfo(QString code) const {
    GroupInviteInfoResult r;
    // A code that cannot be made into a path ends here with success false, and no request is sent.
    const std::optional<QString> path = pathWithId(QStringLiteral("/api/invite/group/"), code);
    if (!path) {
        r.message = error_text::unknownError(QStringLiteral("the invite code cannot be a path segment"));
        co_return r;
    }
    ApiClient* api = api_;
    const QString p = *path;
    auto call = inviteReply([api, p] { return api->httpClient().get(p); });
    const QVariantMap reply = co_await std::move(call);
    r.success = inviteSuccess(reply);
    r.message = inviteMessage(reply);
    const QVariant data = reply.value(QStringLiteral("data"));
    // Filled independently of the success flag; data that is not an object leaves info empty, and
    // loadInvite() insists on both.
    if (data.typeId() == QMetaType::QVariantMap) r.info = GroupInviteInfo::fromData(data.toMap());
    co_return r;
}

QCoro::Task<GroupJoinApplyResult> GroupInviteService::applyViaQr(QString encryptedGroupId) const {
    ApiClient* api = api_;
    const QVariantMap body{{QStringLiteral("encryptedGroupId"), encryptedGroupId}};
    auto call = inviteReply([api, body] {
        return api->httpClient().post(QStringLiteral("/api/invite/apply-via-qr"), HttpBody::json(body));
    });
    const QVariantMap reply = co_await std::move(call);
    co_return GroupJoinApplyResult{inviteSuccess(reply), inviteMessage(reply)};
}

QCoro::Task<GroupInviteOutcome<GroupInviteLookup>> GroupInviteService::loadInvite(QString code) const {
    // A copy of the service: callers make it for the one call and let it go
    // while the preview is still on its way.
    const GroupInviteService self = *this;
    auto call = self.getGroupInviteInfo(code);
    const GroupInviteInfoResult r = co_await std::move(call);
    GroupInviteOutcome<GroupInviteLookup> out;
    // A reply that claims success but carries no preview is treated as a failure too, since there
    // would be nothing to show or to match.
    if (!r.success || !r.info) {
        out.error = userFacingErrorText(r.message.value_or(QString()), QStringLiteral("获取群聊信息失败"));
        co_return out;
    }
    // Has to follow the preview, because the match needs its conversation id or, without one, its
    // group name.
    auto find = self.findJoinedGroup(*r.info);
    const auto [member, existing] = co_await std::move(find);
    out.value = GroupInviteLookup{*r.info, member, existing};
    co_return out;
}

QCoro::Task<GroupInviteOutcome<QString>> GroupInviteService::requireGroupQrId(QString conversationId) const {
    auto call = generateGroupQr(conversationId);
    const GroupQrCodeResult r = co_await std::move(call);
    GroupInviteOutcome<QString> out;
    if (r.success && r.encryptedGroupId && !r.encryptedGroupId->isEmpty()) {
        out.value = *r.encryptedGroupId;
    } else {
        out.error = userFacingErrorText(r.message.value_or(QString()), QStringLiteral("生成失败"));
    }
    co_return out;
}

// On success the value holds true; on failure it stays empty and error is filled. It is never set
// to false, so ok() already gives the whole answer.
QCoro::Task<GroupInviteOutcome<bool>> GroupInviteService::applyOrFail(QString encryptedGroupId) const {
    auto call = applyViaQr(encryptedGroupId);
    const GroupJoinApplyResult r = co_await std::move(call);
    GroupInviteOutcome<bool> out;
    if (r.success) {
        out.value = true;
    } else {
        out.error = userFacingErrorText(r.message.value_or(QString()), QStringLiteral("申请失败"));
    }
    co_return out;
}

QCoro::Task<std::pair<bool, std::optional<QString>>> GroupInviteService::findJoinedGroup(GroupInviteInfo info) const {
    // A pointer of its own keeps the store alive until the conversations arrive, even if the
    // service is gone by then.
    const std::shared_ptr<ConversationStore> conversations = conversations_;
    auto load = conversations->getConversationBriefs();
    const QList<ConversationBrief> local = co_await std::move(load);
    const std::optional<QString> id = findJoinedGroupIn(local, info);
    co_return std::make_pair(id.has_value(), id);
}

// Returns the id of the first match in list order. Given a local group "g9" named "Team", a
// preview with id "g7" and name "Team" finds nothing, because names are compared only when the
// preview has no id; the same preview without an id returns "g9". If neither id nor name is
// present, nothing matches.
std::optional<QString> findJoinedGroupIn(const QList<ConversationBrief>& local, const GroupInviteInfo& info) {
    for (const ConversationBrief& c : local) {
        if (c.type != 1 || c.id.isEmpty()) continue;
        if (!info.conversationId.isEmpty() ? c.id == info.conversationId
                                           : (!info.groupName.isEmpty() && c.name == info.groupName)) {
            return c.id;
        }
    }
    return std::nullopt;
}

}  // namespace qv
