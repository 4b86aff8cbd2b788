/*
 * Gathers what a profile page shows about one user from the server's profile, the friend check and
 * the local conversation row, and merges it into profile_, which the getters read afresh on each
 * call. start chooses between two loads: a given map is shown first and refined later, while a
 * bare id stays loading until its answers are in. Both loads end by emitting changed, so the page
 * reads the merged fields together. Friendship, official status and own id then decide the action
 * area, and chatArgs and settingsArgs turn the same state into arguments for other pages.
 */
#include "features/contacts/user_profile_state.h"

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_results.h"
#include "features/contacts/friend_service.h"
#include "features/contacts/profile_values.h"

namespace qv {
namespace {

// Both parts must hold: a success whose data is absent or not a map counts as no data, which is
// what sends loadById to its retry and fallback.
bool hasData(const QVariantMap& answer) {
    return exactlyTrue(answer.value(QStringLiteral("success"))) &&
           answer.value(QStringLiteral("data")).typeId() == QMetaType::QVariantMap;
}

// Missing, null and empty values all come out as an empty string, so callers need a single isEmpty
// test.
QString nonEmptyText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return isNullValue(v) ? QString() : toStringOrEmpty(v);
}

}  // namespace

UserProfileState::UserProfileState(QObject* parent, ApiClient* api, QString currentUserId)
    : QObject(parent), api_(api), currentUserId_(std::move(currentUserId)) {}

void UserProfileState::start(const QVariantMap& user, const QString& userId, const QString& fromGroupId) {
    // A second call is ignored together with its arguments; one state object serves one user.
    if (started_) {
        return;
    }
    started_ = true;
    startUser_ = user;
    userIdArg_ = userId.trimmed();
    fromGroupId_ = fromGroupId;
    spawn(load(), QStringLiteral("user profile load"));
}

QCoro::Task<void> UserProfileState::load() {
    // A non-empty map wins over the id; userIdArg_ is then only the last resort in pageUserId.
    if (!startUser_.isEmpty()) {
        auto run = loadWithUser(startUser_);
        co_await std::move(run);
    } else {
        auto run = loadById(userIdArg_);
        co_await std::move(run);
    }
}

QCoro::Task<void> UserProfileState::loadById(QString userId) {
    // The page may be destroyed during any co_await. The pointer turns null then, so it is tested
    // after the waits and before any member is touched.
    QPointer<UserProfileState> alive(this);
    const FriendFacade facade(api_);
    const FriendService service = FriendService::create(api_);
    // The three run side by side; their answers are applied together.
    auto profileTask = facade.getUserProfile(userId);
    auto checkTask = facade.checkFriend(userId);
    auto rowTask = service.findPeerConversation(userId);
    // QCoro tasks start when they are called, so awaiting them in turn does not run them in turn.
    // No alive test is needed between these waits, as only locals are written.
    QVariantMap profileAnswer = co_await std::move(profileTask);
    const QVariantMap check = co_await std::move(checkTask);
    const std::optional<QVariantMap> row = co_await std::move(rowTask);
    if (!alive) {
        co_return;
    }
    if (!hasData(profileAnswer)) {
        auto retry = facade.getUserProfile(userId);
        profileAnswer = co_await std::move(retry);
        if (!alive) {
            co_return;
        }
    }
    if (!hasData(profileAnswer)) {
        // The local row is looked up again instead of reusing row, so a conversation stored while
        // the profile was being requested can still be found.
        auto again = service.findPeerConversation(userId);
        const std::optional<QVariantMap> local = co_await std::move(again);
        if (!alive) {
            co_return;
        }
        if (local) {
            // The fallback takes the shape of a successful server answer, so the code below
            // handles both alike.
            profileAnswer = QVariantMap{
                {QStringLiteral("success"), true},
                {QStringLiteral("data"),
                 QVariantMap{{QStringLiteral("id"), userId},
                             {QStringLiteral("displayName"), local->value(QStringLiteral("peer_user_name"))},
                             {QStringLiteral("avatarUrl"), local->value(QStringLiteral("peer_user_avatar"))}}}};
        }
    }
    loading_ = false;
    if (hasData(profileAnswer)) {
        profile_ = profileAnswer.value(QStringLiteral("data")).toMap();
        markOfficial();
    } else {
        // With no profile at all the page still leaves loading and keeps the id: name() gives its
        // placeholder text and a friend request still has a target.
        profile_ = QVariantMap{{QStringLiteral("id"), userId}};
    }
    // This has to follow the assignments to profile_, which replace the whole map and would lose
    // the remark.
    if (row) {
        const QString remark = nonEmptyText(*row, "peer_remark");
        if (!remark.isEmpty()) {
            profile_.insert(QStringLiteral("peer_remark"), remark);
        }
    }
    // A failed check leaves isFriend_ false and the conversation unset, so the action area is
    // "add" unless the user is official or the own one.
    if (hasData(check)) {
        const QVariantMap data = check.value(QStringLiteral("data")).toMap();
        isFriend_ = exactlyTrue(data.value(QStringLiteral("isFriend")));
        const QString conversation = nonEmptyText(data, "conversationId");
        conversationId_ = conversation.isEmpty() ? std::nullopt : std::optional<QString>(conversation);
    }
    Q_EMIT changed();
}

QCoro::Task<void> UserProfileState::loadWithUser(QVariantMap user) {
    QPointer<UserProfileState> alive(this);
    // A contact: shown at once, as a friend, without a friend check.
    profile_ = user;
    isFriend_ = true;
    const QString conversation = nonEmptyText(user, "conversationId");
    conversationId_ = conversation.isEmpty() ? std::nullopt : std::optional<QString>(conversation);
    // Everything up to this signal runs before the first co_await, so the contact is visible
    // without waiting for the network.
    loading_ = false;
    Q_EMIT changed();
    // Without an id there is nothing to ask the server, and the contact's map stays as the final
    // profile.
    const QString id = chainText(user, {"id", "userId"}).trimmed();
    if (id.isEmpty()) {
        co_return;
    }
    const FriendFacade facade(api_);
    const FriendService service = FriendService::create(api_);
    auto profileTask = facade.getUserProfile(id);
    auto rowTask = service.findPeerConversation(id);
    const QVariantMap answer = co_await std::move(profileTask);
    const std::optional<QVariantMap> row = co_await std::move(rowTask);
    if (!alive) {
        co_return;
    }
    if (hasData(answer)) {
        const QVariantMap data = answer.value(QStringLiteral("data")).toMap();
        // Merged key by key: the server's value replaces an equal key, and keys only the contact
        // has survive. A contact {id, conversationId} and an answer {id, displayName} give a
        // profile with all three.
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            profile_.insert(it.key(), it.value());
        }
    }
    // Inserted after the merge so that the local remark wins over one in the server's data; an
    // empty local remark changes nothing.
    const QString remark = row ? nonEmptyText(*row, "peer_remark") : QString();
    if (!remark.isEmpty()) {
        profile_.insert(QStringLiteral("peer_remark"), remark);
    }
    // The cached friend rows do not keep the conversation: the local one, or
    // else the server's, so that "发消息" opens the real chat and not one
    // named after the peer's id.
    if (!conversationId_ && row) {
        const QString local = nonEmptyText(*row, "id");
        if (!local.isEmpty()) conversationId_ = local;
    }
    // Asked only when neither the contact nor the local row named a conversation. Only the
    // conversation id is taken from the answer; isFriend_ stays as it was set above.
    if (!conversationId_) {
        auto check = facade.checkFriend(id);
        const QVariantMap answer = co_await std::move(check);
        if (!alive) {
            co_return;
        }
        const QString known =
            hasData(answer) ? nonEmptyText(answer.value(QStringLiteral("data")).toMap(), "conversationId") : QString();
        if (!known.isEmpty()) conversationId_ = known;
    }
    markOfficial();
    Q_EMIT changed();
}

// Only ever raises the flag; a later profile that does not look official leaves it set.
void UserProfileState::markOfficial() {
    if (looksLikeOfficialAccount(profile_)) {
        isOfficial_ = true;
    }
}

void UserProfileState::sendFriendRequest(const QString& message) {
    spawn(sendRequest(message.trimmed()), QStringLiteral("friend request"));
}

QCoro::Task<void> UserProfileState::sendRequest(QString message) {
    QPointer<UserProfileState> alive(this);
    sending_ = true;
    Q_EMIT changed();
    const FriendFacade facade(api_);
    // An empty group id is passed as nullopt, meaning that no group is named. The target id is
    // read here, before the wait.
    auto send = facade.sendRequest(pageUserId(), message,
                                   fromGroupId_.isEmpty() ? std::nullopt : std::optional<QString>(fromGroupId_));
    const QVariantMap answer = co_await std::move(send);
    if (!alive) {
        co_return;
    }
    // Cleared and signalled on success and failure alike, before the toast. isFriend_ is not
    // changed by a sent request, so the action area stays the same.
    sending_ = false;
    Q_EMIT changed();
    if (exactlyTrue(answer.value(QStringLiteral("success")))) {
        Q_EMIT toastRequested(QStringLiteral("好友请求已发送"), QStringLiteral("success"));
    } else {
        Q_EMIT toastRequested(userFacingResultMessage(answer, QStringLiteral("发送失败")), QStringLiteral("error"));
    }
}

// The start id comes last, so the page has an id even while profile_ is empty: opened with "42",
// it answers "42" before any reply arrives.
QString UserProfileState::pageUserId() const {
    const QString id = nonEmptyText(profile_, "id");
    if (!id.isEmpty()) return id;
    const QString userId = nonEmptyText(profile_, "userId");
    if (!userId.isEmpty()) return userId;
    return userIdArg_;
}

bool UserProfileState::isSelf() const {
    const QString own = currentUserId_.isEmpty() ? signedInUserInfoId() : currentUserId_.trimmed();
    // An unknown own id matches nobody, not even a page whose own id is empty.
    return !own.isEmpty() && own == pageUserId();
}

QString UserProfileState::name() const {
    return chainText(profile_, {"displayName", "name", "username"}, QStringLiteral("未知用户"));
}

QString UserProfileState::remark() const { return chainText(profile_, {"peer_remark", "peerRemark"}); }

QString UserProfileState::shownName() const {
    const QString r = remark();
    return r.isEmpty() ? name() : r;
}

QString UserProfileState::shownId() const {
    const QString id = chainText(profile_, {"username", "id"});
    // Falls back to the page's id, so an id can be shown while profile_ is still empty.
    return id.isEmpty() ? pageUserId() : id;
}

QString UserProfileState::avatar() const { return chainText(profile_, {"avatarUrl", "avatar"}); }

int UserProfileState::gender() const { return genderOf(profile_); }

QString UserProfileState::actionArea() const {
    // Tested first, so the own profile offers nothing even when it is flagged as a friend. An
    // official account gets "message" without being a friend.
    if (isSelf()) return QStringLiteral("none");
    if (!isFriend_ && !isOfficial_) return QStringLiteral("add");
    return QStringLiteral("message");
}

QVariantMap UserProfileState::chatArgs() const {
    // The conversation found by the load comes before the one in the profile map. With
    // conversation "c9" and peer "42", id is "c9" and peerId "42"; with no conversation known,
    // both are "42".
    QString id = conversationId_.value_or(QString());
    if (id.isEmpty()) id = nonEmptyText(profile_, "conversationId");
    // Without a known conversation the peer's id stands in for it.
    if (id.isEmpty()) id = pageUserId();
    // Works on a copy: the removals and inserts below leave profile_ untouched.
    QVariantMap args = profile_;
    // The chat takes a remark that is present, even an empty one, for its
    // title; a contact's map always carries the key.
    for (const QString& key : {QStringLiteral("peer_remark"), QStringLiteral("peerRemark")}) {
        if (nonEmptyText(args, key.toLatin1().constData()).isEmpty()) args.remove(key);
    }
    // Overwrites the user's id copied from the profile. In these arguments id means the
    // conversation, and the user is found under peerId and peerUserId.
    args.insert(QStringLiteral("id"), id);
    args.insert(QStringLiteral("conversationId"), id);
    args.insert(QStringLiteral("peerId"), pageUserId());
    args.insert(QStringLiteral("peerUserId"), pageUserId());
    args.insert(QStringLiteral("name"), name());
    args.insert(QStringLiteral("avatar"), avatar());
    args.insert(QStringLiteral("type"), isOfficial_ ? 2 : 0);
    return args;
}

QVariantMap UserProfileState::settingsArgs() const {
    // Here userId is the user, never the conversation, unlike the id in chatArgs.
    return QVariantMap{{QStringLiteral("userId"), pageUserId()},
                       {QStringLiteral("name"), name()},
                       {QStringLiteral("avatar"), avatar()},
                       {QStringLiteral("username"), chainText(profile_, {"username", "id"})}};
}

}  // namespace qv
