#include "im/api/wire_sdk.h"

#include "core/net/voip_push_token.h"
#include "data/db/im_database.h"
#include "im/api/hook_records.h"
#include "im/api/wire_feature_hooks.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"

namespace qv {

namespace {

QCoro::Task<std::optional<QString>> storedGroupSenderName(ConversationDao* dao, QString conversationId,
                                                          QString senderId) {
    auto lookup = dao->groupSenderName(conversationId, senderId);
    const QString name = co_await std::move(lookup);
    co_return name;
}

QCoro::Task<void> doneAtOnce() { co_return; }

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

    // The post-authentication sequence clears the VoIP push token on the
    // server (this platform registers none).
    WsSyncSeams seams = ws->syncSeams();
    seams.clearVoipPushToken = [] { return clearVoipPushToken(); };
    ws->setSyncSeams(std::move(seams));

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

    PushTokenHooks push;
    push.isPushAvailable = [] { return false; };
    push.registerPushToken = [] { return doneAtOnce(); };
    // No push service on this platform: there is no token to clear.
    push.clearPushToken = [] { return doneAtOnce(); };
    PushTokenHooks::slot() = std::move(push);

    FriendEventHooks friendEvents;
    friendEvents.friendEvents = streamOf<QVariantMap>(ws, &WsClient::friendEvent);
    friendEvents.notifyConversationsChanged = [ws] { ws->notifyConversationsChanged(); };
    friendEvents.sendJson = [ws](QString text) { ws->send(text); };
    FriendEventHooks::slot() = std::move(friendEvents);

    MediaKeyPushHooks keyPushes;
    keyPushes.keyPushes = streamOf<QVariantMap>(ws, &WsClient::mediaKeysPush);
    MediaKeyPushHooks::slot() = std::move(keyPushes);

    FriendStoreHooks friends;
    friends.getFriends = [db] { return db->groupFriends().getFriends(); };
    friends.onFriendsCached = [] {};
    friends.deleteFriends = [db](QStringList ids) { return db->groupFriends().deleteFriends(ids); };
    friends.getConversationByPeer = [db](QString peer) { return db->conversations().getConversationByPeer(peer); };
    friends.deleteConversationMessages = [db](QString c) { return db->messages().deleteMessagesOfConversation(c); };
    friends.deleteConversation = [db](QString c) { return db->conversations().deleteConversation(c); };
    friends.replaceFriends = [db](QVariantList list, GroupFriendDao::StillCurrentCheck stillCurrent) {
        return db->groupFriends().replaceFriends(list, stillCurrent);
    };
    FriendStoreHooks::slot() = std::move(friends);

    ConversationCommandHooks commands;
    commands.sendJson = [ws](QString text) { ws->send(text); };
    commands.afterPeerRemarkChanged = [] {};
    ConversationCommandHooks::slot() = std::move(commands);

    ConversationStoreHooks conv;
    auto& c = db->conversations();
    conv.getConversationList = [&c] { return c.getConversationList(); };
    conv.mentionsCleared = [db](QObject* ctx, std::function<void(QString)> listener) {
        return QObject::connect(db, &ImDatabase::mentionsCleared, ctx, [listener](const QString& id) { listener(id); });
    };
    conv.draftSaved = [db](QObject* ctx, std::function<void(QString, QString)> listener) {
        return QObject::connect(db, &ImDatabase::draftSaved, ctx,
                                [listener](const QString& id, const QString& draft) { listener(id, draft); });
    };
    conv.getChannelConversations = [&c] { return c.getChannelConversations(); };
    conv.getConversation = [&c](QString id) { return c.getConversation(id); };
    conv.getPeerRemark = [&c](QString id) { return c.getPeerRemark(id); };
    conv.groupSenderName = [&c](QString id, QString sender) { return storedGroupSenderName(&c, id, sender); };
    conv.getPeerRemarks = [&c](QStringList ids) { return c.getPeerRemarks(ids); };
    conv.updateConversation = [&c](QString id, QVariantMap values) { return c.updateConversation(id, values); };
    conv.setUnreadCount = [&c](QString id, qint64 count) { return c.setUnreadCount(id, count); };
    conv.mergeConversationList = [&c](QVariantList list) { return c.mergeConversationList(list); };
    conv.deleteConversationMessages = [db](QString id) { return db->messages().deleteMessagesOfConversation(id); };
    conv.deleteConversation = [&c](QString id) { return c.deleteConversation(id); };
    conv.clearMentions = [&c](QString id) { return c.clearMentions(id); };
    conv.getConversationIdOfMessage = [db](QString m) { return db->messages().getConversationIdOfMessage(m); };
    conv.getLatestMessagePreview = [db](QString id) { return db->messages().getLatestMessagePreview(id); };
    conv.getPinnedMessages = [&c](QString id) { return c.getPinnedMessages(id); };
    conv.getClearedBeforeSeqId = [&c](QString id) { return c.getClearedBeforeSeqId(id); };
    conv.removePinnedMessage = [&c](QString id, QString m) { return c.removePinnedMessage(id, m); };
    conv.updatePeerReadSeqId = [&c](QString id, qint64 seq) { return c.updatePeerReadSeqId(id, seq); };
    ConversationStoreHooks::slot() = std::move(conv);

    wireFeatureHooks(ws, db);
}

}  // namespace qv
