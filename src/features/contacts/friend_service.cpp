/*
 * Joins the friend REST calls to the local friends table and to the signals that tell the rest of
 * the client about changes. attach() stores the process-wide parts and create() copies them into a
 * small service object, so a service keeps the parts it was made with. A fetched list passes
 * account checks before and after it is written, and only then are the table's listeners told. The
 * typed methods sit on top: they turn reply maps into lists or result structs, raising FriendError
 * where a list or profile was refused.
 */
#include "features/contacts/friend_service.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

// Shaped like a server reply, so callers handle it on the same path as a refusal: success is
// false, the code tells the cases apart.
QVariantMap notSignedInAnswer() {
    return {{QStringLiteral("success"), false},
            {QStringLiteral("code"), QStringLiteral("NOT_SIGNED_IN")},
            {QStringLiteral("message"), QStringLiteral("未登录")}};
}

}  // namespace

// Because success is false, runRefresh() returns false for it and requireList() raises
// FriendError.
QVariantMap FriendService::accountSwitchAnswer() {
    return {{QStringLiteral("success"), false},
            {QStringLiteral("code"), QStringLiteral("ACCOUNT_SESSION_CHANGED")},
            {QStringLiteral("message"), QStringLiteral("账号已切换，已丢弃旧账号响应")}};
}

namespace {

// What the process's wiring attached (see attach()).
struct AttachedFriendParts {
    std::shared_ptr<FriendEvents> events;
    std::shared_ptr<FriendStore> store;
    std::shared_ptr<ConversationStore> conversations;
};

// Function-local, so it is built on first use and does not depend on the order in which other
// files' statics are set up.
AttachedFriendParts& attached() {
    static AttachedFriendParts parts;
    return parts;
}

}  // namespace

void FriendService::attach(std::shared_ptr<FriendEvents> events, std::shared_ptr<FriendStore> store,
                           std::shared_ptr<ConversationStore> conversations) {
    // Replaces all three parts together: a null argument clears what was attached before. Services
    // created earlier still hold their own shared pointers to the old parts.
    attached() = {std::move(events), std::move(store), std::move(conversations)};
}

FriendService FriendService::create(ApiClient* api) {
    const AttachedFriendParts& parts = attached();
    return FriendService(FriendApi(api), parts.store, parts.conversations, parts.events);
}

FriendService::FriendService(FriendApi api, std::shared_ptr<FriendStore> store,
                             std::shared_ptr<ConversationStore> conversations, std::shared_ptr<FriendEvents> events)
    : api_(api),
      store_(store ? std::move(store) : std::make_shared<NoFriendStore>()),
      conversations_(conversations ? std::move(conversations) : std::make_shared<NoConversationStore>()),
      events_(events ? std::move(events) : std::make_shared<NoFriendEvents>()) {}

// Each coroutine below works on a copy of the service: callers may let it
// go while the coroutine still waits.

QCoro::Task<ApiResultMap> FriendService::fetchAndCacheFriends() const {
    const FriendService self = *this;
    auto generationTask = self.api_.currentAccountGeneration();
    // Must be read before the list is requested. Read afterwards, a switch during the request
    // would already be counted in, and the old account's reply would pass as current.
    const qint64 generation = co_await std::move(generationTask);
    if (!self.api_.hasToken()) {
        // Signed out (a refresh that outlived its session): nothing to ask.
        co_return notSignedInAnswer();
    }
    auto replyTask = self.api_.getFriendList();
    const ApiResultMap reply = co_await std::move(replyTask);
    auto afterReply = self.api_.isAccountGenerationCurrent(generation);
    const bool currentAfterReply = co_await std::move(afterReply);
    // Checked before the reply is looked at, so another account's friends reach neither the table
    // nor the caller.
    if (!currentAfterReply) {
        co_return accountSwitchAnswer();
    }
    const QVariant data = reply.value(QStringLiteral("data"));
    // An empty list is still a list and replaces the table's rows. A failure or data of another
    // type skips the write and the signal, and the reply is returned as it came.
    if (exactlyTrue(reply.value(QStringLiteral("success"))) && data.typeId() == QMetaType::QVariantList) {
        const FriendApi api = self.api_;
        // Captures copies, not references, since the check is handed over to the store and is
        // called from there. It compares against the generation read at the top.
        GroupFriendDao::StillCurrentCheck stillCurrent = [api, generation] {
            return api.isAccountGenerationCurrent(generation);
        };
        auto write = self.store_->replaceFriends(data.toList(), std::move(stillCurrent));
        const bool written = co_await std::move(write);
        if (!written) {
            co_return accountSwitchAnswer();
        }
        // The account can still change between the store's own check and this point; then the
        // caller gets the switch answer and the listeners are not told.
        auto afterWrite = self.api_.isAccountGenerationCurrent(generation);
        const bool currentAfterWrite = co_await std::move(afterWrite);
        if (!currentAfterWrite) {
            co_return accountSwitchAnswer();
        }
        // Comes after the write, so listeners that read the table find the new rows.
        self.localFriendChanges();
    }
    co_return reply;
}

QCoro::Task<bool> FriendService::runRefresh() const {
    const FriendService self = *this;
    auto fetch = self.fetchAndCacheFriends();
    const ApiResultMap reply = co_await std::move(fetch);
    // Only a boolean false counts against the fetch. With success true, an absent flag gives true,
    // false gives false, and the string "false" still gives true.
    const QVariant applied = reply.value(QStringLiteral("localCacheApplied"));
    co_return exactlyTrue(reply.value(QStringLiteral("success"))) &&
        !(applied.typeId() == QMetaType::Bool && !applied.toBool());
}

QCoro::Task<QVariantList> FriendService::loadFriends() const {
    const FriendService self = *this;
    auto refreshTask = self.refresh();
    // The result is ignored on purpose of the flow below: after a failed refresh the rows already
    // in the table are still returned, and no error is raised.
    co_await std::move(refreshTask);
    auto localTask = self.localFriends();
    QVariantList local = co_await std::move(localTask);
    if (!local.isEmpty()) {
        co_return local;
    }
    // Reached with an empty table. The fallback reads the table once more, then fetches through
    // serverFriendList(), which is where a failure finally becomes an exception.
    auto fallback = self.localFriendsOrServer();
    co_return co_await std::move(fallback);
}

QCoro::Task<QVariantList> FriendService::localFriendsOrServer() const {
    const FriendService self = *this;
    auto localTask = self.localFriends();
    QVariantList local = co_await std::move(localTask);
    if (!local.isEmpty()) {
        co_return local;
    }
    auto server = self.serverFriendList();
    co_return co_await std::move(server);
}

QCoro::Task<void> FriendService::removeFriendLocally(QString userId, std::optional<QString> conversationId,
                                                     bool notify) const {
    // The conversation id is not needed: only the friend row goes.
    Q_UNUSED(conversationId);
    const FriendService self = *this;
    auto remove = self.removeLocalFriends({userId});
    co_await std::move(remove);
    // Sent whatever notify says; notify governs only the conversations signal below.
    self.localFriendChanges();
    if (notify) {
        self.notifyConversationsChanged();
    }
}

QCoro::Task<QVariantList> FriendService::localFriends() const {
    // The shared pointer is all this coroutine needs, so it copies that instead of the whole
    // service; the copy keeps the store alive during the wait.
    const std::shared_ptr<FriendStore> store = store_;
    auto read = store->getFriends();
    co_return co_await std::move(read);
}

void FriendService::localFriendChanges() const { store_->onFriendsCached(); }

QCoro::Task<void> FriendService::removeLocalFriends(QStringList userIds) const {
    const std::shared_ptr<FriendStore> store = store_;
    auto remove = store->deleteFriends(std::move(userIds));
    co_await std::move(remove);
}

QCoro::Task<std::optional<QVariantMap>> FriendService::findPeerConversation(QString peerUserId) const {
    const std::shared_ptr<ConversationStore> conversations = conversations_;
    auto read = conversations->getConversationByPeer(std::move(peerUserId));
    co_return co_await std::move(read);
}

void FriendService::notifyConversationsChanged() const { events_->notifyConversationsChanged(); }

void FriendService::sendCommand(QString json) const { events_->sendJson(std::move(json)); }

QVariantList FriendService::requireList(const QVariantMap& reply, const QString& failureText) {
    if (!exactlyTrue(reply.value(QStringLiteral("success")))) {
        // Screens show this text: the server's words only when they are
        // written for users, else the status or the list's own text.
        throw FriendError(QStringLiteral("Exception: ") + userFacingResultMessage(reply, failureText));
    }
    QVariantList out;
    const QVariant data = reply.value(QStringLiteral("data"));
    // Success without a list is an empty result, not an error.
    if (data.typeId() != QMetaType::QVariantList) {
        return out;
    }
    for (const QVariant& item : data.toList()) {
        // Items that are not maps are skipped, so [map, "x", map] gives two rows and callers can
        // call toMap() on each.
        if (item.typeId() == QMetaType::QVariantMap) {
            out.append(item);
        }
    }
    return out;
}

QCoro::Task<QVariantList> FriendService::pendingRequestList() const {
    // No copy of the service is made: this body uses api_ only before the wait, and requireList()
    // is static.
    auto reply = api_.getPendingRequests();
    const ApiResultMap answer = co_await std::move(reply);
    co_return requireList(answer, QStringLiteral("获取好友请求失败"));
}

QCoro::Task<QVariantList> FriendService::requestHistoryList() const {
    auto reply = api_.getAllRequests();
    const ApiResultMap answer = co_await std::move(reply);
    co_return requireList(answer, QStringLiteral("获取好友请求记录失败"));
}

QCoro::Task<QVariantList> FriendService::serverFriendList() const {
    const FriendService self = *this;
    // Goes through the caching fetch, so asking for the server's list also rewrites the table. A
    // missing token or an account switch raises FriendError too, as both answers carry success
    // false.
    auto reply = self.fetchAndCacheFriends();
    const ApiResultMap answer = co_await std::move(reply);
    co_return requireList(answer, QStringLiteral("好友列表获取失败"));
}

QCoro::Task<ActionResult> FriendService::acceptFriendRequest(QString requestId) const {
    const FriendService self = *this;
    auto reply = self.acceptRequest(requestId);
    const ActionResult result = ActionResult::fromReply(co_await std::move(reply));
    if (result.success) {
        // Awaited before the signals, so the new friend can be in the table when listeners react.
        // A failed refresh does not change the result: the server has already accepted.
        auto refreshTask = self.refresh();
        co_await std::move(refreshTask);
        self.notifyConversationsChanged();
        self.requestConversationList();
    }
    co_return result;
}

QCoro::Task<ActionResult> FriendService::rejectFriendRequest(QString requestId, bool permanent) const {
    const FriendService self = *this;
    auto reply = self.rejectRequest(requestId, permanent);
    const ActionResult result = ActionResult::fromReply(co_await std::move(reply));
    // A rejection adds no friend, so unlike acceptance it neither refreshes the table nor requests
    // the conversation list.
    if (result.success) {
        self.notifyConversationsChanged();
    }
    co_return result;
}

QCoro::Task<FriendCheckResult> FriendService::checkFriendship(QString userId) const {
    auto reply = api_.checkFriend(std::move(userId));
    co_return FriendCheckResult::fromResponse(co_await std::move(reply));
}

void FriendService::requestConversationList() const {
    // Goes out as {"limit":20,"type":"v3_conversation_list"}, since QJsonObject keeps its keys
    // sorted.
    const QJsonObject command{{QStringLiteral("type"), QStringLiteral("v3_conversation_list")},
                              {QStringLiteral("limit"), 20}};
    sendCommand(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
}

QCoro::Task<std::optional<QVariantMap>> FriendService::getUserProfile(QString userId) const {
    auto reply = api_.getUser(std::move(userId));
    const ApiResultMap answer = co_await std::move(reply);
    if (!exactlyTrue(answer.value(QStringLiteral("success")))) {
        // Carries the bare message, without the "Exception: " prefix that requireList() puts in
        // front.
        throw FriendError(userFacingResultMessage(answer, QStringLiteral("用户资料获取失败")));
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap) {
        co_return std::nullopt;
    }
    co_return data.toMap();
}

QCoro::Task<bool> refreshFriendList() {
    // Created per call, so it uses the parts attached at this moment; the local object lives in
    // the coroutine frame until the wait ends.
    const FriendService service = FriendService::create();
    auto run = service.refresh();
    co_return co_await std::move(run);
}

QCoro::Task<QVariantList> loadLocalFriends() {
    const FriendService service = FriendService::create();
    auto read = service.localFriends();
    co_return co_await std::move(read);
}

QCoro::Task<QVariantList> loadFriendList() {
    const FriendService service = FriendService::create();
    auto load = service.loadFriends();
    co_return co_await std::move(load);
}

QCoro::Task<void> removeDeletedFriendLocally(QString friendId, QString conversationId) {
    const FriendService service = FriendService::create();
    // The false leaves out the conversations signal only: the store's onFriendsCached() is still
    // called. The conversation id is passed along but not used.
    auto remove = service.removeFriendLocally(friendId, conversationId, false);
    co_await std::move(remove);
}

}  // namespace qv
