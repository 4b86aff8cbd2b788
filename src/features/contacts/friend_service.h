#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/contacts/friend_api.h"
#include "features/contacts/friend_results.h"
#include "im/api/conversation_store.h"
#include "im/api/friend_events.h"
#include "im/api/friend_store.h"

namespace qv {

// Every friend operation of the client: the REST calls of FriendApi, the
// friend-list fetch that mirrors the server's list into the local friends
// table, that table's reads and removals, the one-to-one conversation of a
// friend and the friend events of the connection. Stateless: create() takes what is
// attached now, so what is attached later is seen by the next create().
class FriendService {
public:
    static FriendService create(ApiClient* api = nullptr);
    // A null one of the three takes its no-op one.
    FriendService(FriendApi api, std::shared_ptr<FriendStore> store, std::shared_ptr<ConversationStore> conversations,
                  std::shared_ptr<FriendEvents> events);

    // The signed-in account's friend events, friends table and
    // conversations table, handed once by the process's wiring; none (the
    // default): nothing arrives, nothing is sent, read or kept.
    static void attach(std::shared_ptr<FriendEvents> events, std::shared_ptr<FriendStore> store,
                       std::shared_ptr<ConversationStore> conversations);

    // ---- REST (never throw)
    QCoro::Task<ApiResultMap> getPendingRequests() const { return api_.getPendingRequests(); }
    QCoro::Task<ApiResultMap> getAllRequests() const { return api_.getAllRequests(); }
    QCoro::Task<ApiResultMap> findUsers(QString keyword) const { return api_.searchUsers(std::move(keyword)); }
    QCoro::Task<ApiResultMap> getUser(QString userId) const { return api_.getUser(std::move(userId)); }
    QCoro::Task<ApiResultMap> sendFriendRequest(QString toUserId, QString message,
                                                std::optional<QString> fromGroupId = std::nullopt,
                                                std::optional<QString> sourceCardMessageId = std::nullopt) const {
        return api_.sendFriendRequest(std::move(toUserId), std::move(message), std::move(fromGroupId),
                                      std::move(sourceCardMessageId));
    }
    QCoro::Task<ApiResultMap> acceptRequest(QString requestId) const {
        return api_.acceptRequest(std::move(requestId));
    }
    QCoro::Task<ApiResultMap> rejectRequest(QString requestId, bool permanent = false) const {
        return api_.rejectRequest(std::move(requestId), permanent);
    }
    QCoro::Task<ApiResultMap> checkFriend(QString userId) const { return api_.checkFriend(std::move(userId)); }
    QCoro::Task<ApiResultMap> deleteFriend(QString friendId) const { return api_.deleteFriend(std::move(friendId)); }
    QCoro::Task<ApiResultMap> blockFriend(QString friendId) const { return api_.blockFriend(std::move(friendId)); }
    QCoro::Task<ApiResultMap> unblockFriend(QString friendId) const { return api_.unblockFriend(std::move(friendId)); }

    // ---- the friend cache
    // The server's list written over the friends table in one transaction.
    // A reply that arrives after the account changed (the stored token
    // moved) is dropped and answered with the account-switch map, also when
    // the change happens during the write (the write is then rolled back).
    // Without a token nothing is asked.
    QCoro::Task<ApiResultMap> fetchAndCacheFriends() const;
    // True for a successful fetch (unless the server says
    // "localCacheApplied": false).
    QCoro::Task<bool> runRefresh() const;
    QCoro::Task<bool> refresh() const { return runRefresh(); }
    // Refresh, then the local list; when that is empty a second fetch whose
    // failure raises FriendError.
    QCoro::Task<QVariantList> loadFriends() const;
    QCoro::Task<QVariantList> localFriendsOrServer() const;
    // Removes the friend's row only. The one-to-one conversation and its
    // messages stay: the deletion's confirmation promises that the chat
    // history is kept, and a friend removed by the other side keeps the
    // history too.
    QCoro::Task<void> removeFriendLocally(QString userId, std::optional<QString> conversationId = std::nullopt,
                                          bool notify = true) const;

    // ---- local store and real-time
    QCoro::Task<QVariantList> localFriends() const;
    void localFriendChanges() const;
    QCoro::Task<void> removeLocalFriends(QStringList userIds) const;
    QCoro::Task<std::optional<QVariantMap>> findPeerConversation(QString peerUserId) const;
    void notifyConversationsChanged() const;
    void sendCommand(QString json) const;
    // The friend requests received and accepted, for the life of ctx.
    QMetaObject::Connection onFriendEvent(QObject* ctx, FriendEvents::Listener listener) const {
        return events_->onFriendEvent(ctx, std::move(listener));
    }

    // ---- typed methods
    // The answer's data as a list of maps; a failure raises FriendError
    // "Exception: " + the reply's message (else the failure text).
    static QVariantList requireList(const QVariantMap& reply, const QString& failureText);
    QCoro::Task<QVariantList> pendingRequestList() const;
    QCoro::Task<QVariantList> requestHistoryList() const;
    QCoro::Task<QVariantList> serverFriendList() const;
    // On success: refresh, conversations-changed, conversation list request.
    QCoro::Task<ActionResult> acceptFriendRequest(QString requestId) const;
    QCoro::Task<ActionResult> rejectFriendRequest(QString requestId, bool permanent) const;
    QCoro::Task<FriendCheckResult> checkFriendship(QString userId) const;
    void requestConversationList() const;
    // The user map (nullopt when the server answered success without a
    // map); a refusal raises FriendError with its message, else
    // "用户资料获取失败".
    QCoro::Task<std::optional<QVariantMap>> getUserProfile(QString userId) const;

    const FriendApi& api() const { return api_; }

    static QVariantMap accountSwitchAnswer();

private:
    FriendApi api_;
    std::shared_ptr<FriendStore> store_;
    std::shared_ptr<ConversationStore> conversations_;
    std::shared_ptr<FriendEvents> events_;
};

// The entry points other subsystems use.
QCoro::Task<bool> refreshFriendList();
QCoro::Task<QVariantList> loadLocalFriends();
QCoro::Task<QVariantList> loadFriendList();
// A deletion the server announced: the friend's row goes, nothing is
// signalled (the caller refreshes and signals).
QCoro::Task<void> removeDeletedFriendLocally(QString friendId, QString conversationId);

}  // namespace qv
