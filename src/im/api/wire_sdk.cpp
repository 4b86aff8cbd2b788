#include "im/api/wire_sdk.h"

#include <QPointer>

#include "data/db/im_database.h"
#include "im/api/hook_records.h"
#include "im/api/wire_feature_hooks.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"

namespace qv {

namespace {

// The friend rows of a store that may have gone meanwhile (see wireSdk).
QCoro::Task<QVariantList> storedFriends(QPointer<ImDatabase> store) {
    if (!store) co_return QVariantList();
    co_return co_await store->groupFriends().getFriends();
}

QCoro::Task<void> deleteStoredFriends(QPointer<ImDatabase> store, QStringList ids) {
    if (store) co_await store->groupFriends().deleteFriends(ids);
}

QCoro::Task<std::optional<QVariantMap>> storedPeerConversation(QPointer<ImDatabase> store, QString peer) {
    if (!store) co_return std::nullopt;
    co_return co_await store->conversations().getConversationByPeer(peer);
}

QCoro::Task<void> deleteStoredMessages(QPointer<ImDatabase> store, QString conversationId) {
    if (store) co_await store->messages().deleteMessagesOfConversation(conversationId);
}

QCoro::Task<void> deleteStoredConversation(QPointer<ImDatabase> store, QString conversationId) {
    if (store) co_await store->conversations().deleteConversation(conversationId);
}

QCoro::Task<bool> replaceStoredFriends(QPointer<ImDatabase> store, QVariantList list,
                                       GroupFriendDao::StillCurrentCheck stillCurrent) {
    if (!store) co_return false;
    co_return co_await store->groupFriends().replaceFriends(list, stillCurrent);
}

}  // namespace

void wireSdk(WsClient* client, ImDatabase* database) {
    // One connection per service and signal, in the order the session needs them;
    // reading them side by side is the point.
    WsClient* ws = client ? client : &WsClient::instance();
    ImDatabase* db = database ? database : &ImDatabase::instance();

    FriendStoreHooks friends;
    // A refresh can resume after the store it started on is gone (a test's
    // store, closed between cases): it then reads nothing and writes nothing.
    const QPointer<ImDatabase> friendStore(db);
    friends.getFriends = [friendStore] { return storedFriends(friendStore); };
    friends.onFriendsCached = [] {};
    friends.deleteFriends = [friendStore](QStringList ids) { return deleteStoredFriends(friendStore, ids); };
    friends.getConversationByPeer = [friendStore](QString peer) { return storedPeerConversation(friendStore, peer); };
    friends.deleteConversationMessages = [friendStore](QString c) { return deleteStoredMessages(friendStore, c); };
    friends.deleteConversation = [friendStore](QString c) { return deleteStoredConversation(friendStore, c); };
    friends.replaceFriends = [friendStore](QVariantList list, GroupFriendDao::StillCurrentCheck stillCurrent) {
        return replaceStoredFriends(friendStore, list, stillCurrent);
    };
    FriendStoreHooks::slot() = std::move(friends);

    wireFeatureHooks(ws, db);
}

}  // namespace qv
