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

template <typename... Args, typename Signal>
StreamSubscribe<Args...> streamOf(WsClient* ws, Signal signal) {
    return [ws, signal](QObject* ctx, std::function<void(Args...)> listener) {
        return QObject::connect(ws, signal, ctx, [listener](const Args&... args) { listener(args...); });
    };
}

}  // namespace

void wireSdk(WsClient* client, ImDatabase* database) {
    // One connection per service and signal, in the order the session needs them;
    // reading them side by side is the point.
    WsClient* ws = client ? client : &WsClient::instance();
    ImDatabase* db = database ? database : &ImDatabase::instance();

    ImTransportHooks transport;
    transport.messageEvents = streamOf<QVariantMap>(ws, &WsClient::messageEvent);
    transport.pinResultEvents = streamOf<QVariantMap>(ws, &WsClient::pinResultEvent);
    transport.unconfirmedOnDisconnect = streamOf<QStringList>(ws, &WsClient::unconfirmedOnDisconnect);
    transport.typingEvents = streamOf<QVariantMap>(ws, &WsClient::typingEvent);
    transport.presenceEvents = streamOf<QVariantMap>(ws, &WsClient::presenceEvent);
    transport.authSuccessSignals = streamOf<>(ws, &WsClient::authSuccessSignal);
    transport.conversationsChanged = streamOf<>(ws, &WsClient::conversationsChanged);
    transport.isConnected = [ws] { return ws->isConnected(); };
    transport.isAuthenticated = [ws] { return ws->isAuthenticated(); };
    transport.connectionState = [ws] {
        switch (ws->status()) {
            case WsStatus::connected:
                return QStringLiteral("connected");
            case WsStatus::connecting:
                return QStringLiteral("connecting");
            case WsStatus::disconnected:
                break;
        }
        return QStringLiteral("disconnected");
    };
    transport.connectionStateChanges = streamOf<>(ws, &WsClient::statusChanged);
    transport.sendJson = [ws](QString text) { ws->send(text); };
    transport.sendChatMessage = [ws](QString conversationId, QString content, ChatSendOptions options) {
        ChatMessageArgs args;
        args.conversationId = conversationId;
        args.content = content;
        args.contentType = options.contentType;
        args.mentions = options.mentions;
        args.replyToMessageId = options.replyToMessageId;
        args.senderId = options.senderId;
        args.replyToJson = options.replyToJson;
        args.clientMessageId = options.clientMessageId;
        return ws->sendChatMessage(args);
    };
    transport.hasSendTimeout = [ws](QString clientMessageId) { return ws->outbox().hasSendTimeout(clientMessageId); };
    transport.cancelChatMessage = [ws](QString clientMessageId) {
        return ws->outbox().cancelChatMessage(clientMessageId);
    };
    transport.queryRecentMessages = [ws](QString conversationId, int limit) {
        ws->sendQueryRecentMessages(conversationId, limit);
    };
    transport.queryMessagesBefore = [ws](QString conversationId, std::optional<qint64> before, int limit) {
        ws->sendQueryMessages(conversationId, before, limit);
    };
    transport.requestSync = [ws](QString conversationId, qint64 afterSeqId, bool viaPrivateQueue,
                                 std::optional<int> type, std::optional<QString> peerUserId, int limit) {
        ws->repair().sendV3SyncRequest(conversationId, afterSeqId,
                                       {viaPrivateQueue, type, std::move(peerUserId), limit});
    };
    transport.reportReadPoint = [ws](QString conversationId, qint64 seqId) {
        ws->readPointDebouncer().update(conversationId, seqId);
    };
    transport.flushReadPoints = [ws] { ws->readPointDebouncer().flushAll(); };
    transport.sendTypingStatus = [ws](QString conversationId) { ws->sendTypingStatus(conversationId); };
    transport.sendPresenceQuery = [ws](QString target) { ws->sendPresenceQuery(target); };
    transport.pinMessage = [ws](QString c, QString m) { ws->sendPinMessage(c, m); };
    transport.unpinMessage = [ws](QString c, QString m) { ws->sendUnpinMessage(c, m); };
    transport.deleteMessage = [ws](QString m, bool forAll) { ws->sendMessageDelete(m, forAll); };
    transport.recallMessage = [ws](QString m) { ws->sendMessageRecall(m); };
    transport.forwardMessage = [ws](QString m, QString to) { ws->sendMessageForward(m, to); };
    transport.claimBackgroundPage = [ws](QString conversationId, qint64 afterSeqId, QString source, int limit) {
        return ws->paging().requestBackgroundPage(conversationId, afterSeqId, source, limit)
                   ? ChatPagingClaimResult::ok
                   : ChatPagingClaimResult::duplicated;
    };
    transport.clearBackgroundPagingClaims = [ws](QString conversationId) {
        ws->paging().clearBackgroundPagingClaims(conversationId);
    };
    transport.getActiveConversationId = [ws] { return ws->activeConversationId(); };
    transport.setActiveConversationId = [ws](std::optional<QString> id) { ws->setActiveConversationId(std::move(id)); };
    ImTransportHooks::slot() = std::move(transport);

    MessageStoreHooks store;
    store.saveDraft = [db](QString c, QString d) { return db->conversations().saveDraft(c, d); };
    store.getDraft = [db](QString c) { return db->conversations().getDraft(c); };
    store.getSeqIdOfMessage = [db](QString c, QString m) { return db->messages().getSeqIdOfMessage(c, m); };
    store.getMessagesByContentTypes = [db](QString c, std::optional<qint64> before, QList<int> types, int limit) {
        return db->messages().getMessagesByContentTypes(c, before, types, limit);
    };
    store.queryMessagesBySeq = [db](QString c, std::optional<qint64> before, qint64 after, std::optional<qint64> minSeq,
                                    int limit) {
        MessageSeqQuery query;
        query.before = before;
        query.after = after;
        query.atLeast = minSeq;
        query.limit = limit;
        return db->messages().queryMessagesBySeq(c, query);
    };
    store.getMessagesAroundSeq = [db](QString c, qint64 centre, qint64 floor, int range) {
        return db->messages().getMessagesAroundSeq(c, centre, floor, range);
    };
    store.searchMessagesInConversation = [db](QString c, QString keyword, int limit) {
        return db->messages().searchMessagesInConversation(c, keyword, limit);
    };
    store.savePendingMessage = [db](QString id, QString c, QString content, int type, QString payload,
                                    PendingMessageOptions options) {
        return db->outbox().savePendingMessage(id, c, content, type, payload, options);
    };
    store.deletePendingMessage = [db](QString id) { return db->outbox().deletePendingMessage(id); };
    store.getPendingMessages = [db](std::optional<QString> c) { return db->outbox().getPendingMessages(c); };
    store.updatePendingSendStatus = [db](QString id, int status) {
        return db->outbox().updatePendingSendStatus(id, status);
    };
    store.getMaxSeqIds = [db] { return db->messages().getMaxSeqIdPerConversation(); };
    MessageStoreHooks::slot() = std::move(store);

    ConnectionControlHooks control;
    control.reset = [ws] { ws->reset(); };
    control.connect = [ws](std::optional<QString> token) { return ws->connect(token); };
    control.disconnect = [ws] { ws->disconnect(); };
    ConnectionControlHooks::slot() = std::move(control);

    StoreLifecycleHooks lifecycle;
    lifecycle.purgeLegacySharedDb = [db] { return db->purgeLegacySharedDb(); };
    lifecycle.switchUser = [db](QString userId) { return db->switchUser(userId); };
    lifecycle.closeForLogout = [db] { return db->closeForLogout(); };
    StoreLifecycleHooks::slot() = std::move(lifecycle);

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
