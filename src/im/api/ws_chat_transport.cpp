/*
 * Translates the chat's transport interface into calls on one WsClient and its parts. Event
 * subscriptions all go through relay, which ties a Qt signal to a plain listener; commands and
 * queries go to the client itself or to its chat, outbox, repair, paging and read point objects.
 * The adapter keeps no state beyond the client reference, so the connection status and the active
 * conversation are read from the client at each call.
 */
#include "im/api/ws_chat_transport.h"

#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"

namespace qv {

namespace {

// Args comes from the listener's type, so one helper serves listeners that take a map, a list or
// nothing. Qt lets a slot take fewer arguments than its signal carries. The listener is moved into
// the lambda and lives as long as the connection, which Qt drops when the client or ctx is
// destroyed; it runs in ctx's thread.
template <typename... Args, typename Signal>
QMetaObject::Connection relay(WsClient& ws, Signal signal, QObject* ctx, std::function<void(Args...)> listener) {
    return QObject::connect(&ws, signal, ctx,
                            [listener = std::move(listener)](const Args&... args) { listener(args...); });
}

}  // namespace

QMetaObject::Connection WsChatTransport::messageEvents(QObject* ctx, std::function<void(QVariantMap)> listener) {
    return relay(ws_, &WsClient::messageEvent, ctx, std::move(listener));
}

QMetaObject::Connection WsChatTransport::pinResultEvents(QObject* ctx, std::function<void(QVariantMap)> listener) {
    return relay(ws_, &WsClient::pinResultEvent, ctx, std::move(listener));
}

QMetaObject::Connection WsChatTransport::unconfirmedOnDisconnect(QObject* ctx,
                                                                 std::function<void(QStringList)> listener) {
    return relay(ws_, &WsClient::unconfirmedOnDisconnect, ctx, std::move(listener));
}

QMetaObject::Connection WsChatTransport::typingEvents(QObject* ctx, std::function<void(QVariantMap)> listener) {
    return relay(ws_, &WsClient::typingEvent, ctx, std::move(listener));
}

QMetaObject::Connection WsChatTransport::presenceEvents(QObject* ctx, std::function<void(QVariantMap)> listener) {
    return relay(ws_, &WsClient::presenceEvent, ctx, std::move(listener));
}

QMetaObject::Connection WsChatTransport::authSuccessSignals(QObject* ctx, std::function<void()> listener) {
    return relay(ws_, &WsClient::authSuccessSignal, ctx, std::move(listener));
}

QMetaObject::Connection WsChatTransport::conversationsChanged(QObject* ctx, std::function<void()> listener) {
    return relay(ws_, &WsClient::conversationsChanged, ctx, std::move(listener));
}

// The listener gets no state with the call and has to ask connectionState or isConnected itself.
QMetaObject::Connection WsChatTransport::connectionStateChanges(QObject* ctx, std::function<void()> listener) {
    return relay(ws_, &WsClient::statusChanged, ctx, std::move(listener));
}

bool WsChatTransport::isConnected() { return ws_.isConnected(); }

bool WsChatTransport::isAuthenticated() { return ws_.isAuthenticated(); }

QString WsChatTransport::connectionState() { return wsStatusName(ws_.status()); }

void WsChatTransport::forceReconnectNow() { ws_.forceReconnectNow(); }

// The text goes out as given, so the caller builds the whole message.
void WsChatTransport::sendJson(QString text) { ws_.send(text); }

// Options are copied field by field, so a field added to ChatSendOptions reaches the send only
// once it is copied here too. The returned text is what the chat sender hands back.
QString WsChatTransport::sendChatMessage(QString conversationId, QString content, ChatSendOptions options) {
    ChatMessageArgs args;
    args.conversationId = conversationId;
    args.content = content;
    args.contentType = options.contentType;
    args.mentions = options.mentions;
    args.replyToMessageId = options.replyToMessageId;
    args.senderId = options.senderId;
    args.replyToJson = options.replyToJson;
    args.clientMessageId = options.clientMessageId;
    return ws_.chat().send(args);
}

bool WsChatTransport::hasSendTimeout(QString clientMessageId) { return ws_.outbox().hasSendTimeout(clientMessageId); }

bool WsChatTransport::cancelChatMessage(QString clientMessageId) {
    return ws_.outbox().cancelChatMessage(clientMessageId);
}

void WsChatTransport::queryRecentMessages(QString conversationId, int limit) {
    ws_.chat().queryRecentMessages(conversationId, limit);
}

// An empty beforeSeqId is passed on as empty, not turned into 0.
void WsChatTransport::queryMessagesBefore(QString conversationId, std::optional<qint64> beforeSeqId, int limit) {
    ws_.chat().queryMessages(conversationId, beforeSeqId, limit);
}

// The braced values fill the sync options by position: private queue, type, peer, limit. Keep them
// in the order that parameter's type expects.
void WsChatTransport::requestSync(QString conversationId, qint64 afterSeqId, bool viaPrivateQueue,
                                  std::optional<int> type, std::optional<QString> peerUserId, int limit) {
    ws_.repair().sendV3SyncRequest(conversationId, afterSeqId, {viaPrivateQueue, type, std::move(peerUserId), limit});
}

// A refusal of any kind is reported as duplicated, since the paging object answers only yes or no.
// Callers should therefore test for ok, as onSyncResponse does.
ChatPagingClaimResult WsChatTransport::claimBackgroundPage(QString conversationId, qint64 afterSeqId, QString source,
                                                           int limit) {
    return ws_.paging().requestBackgroundPage(conversationId, afterSeqId, source, limit)
               ? ChatPagingClaimResult::ok
               : ChatPagingClaimResult::duplicated;
}

void WsChatTransport::clearBackgroundPagingClaims(QString conversationId) {
    ws_.paging().clearBackgroundPagingClaims(conversationId);
}

// Goes to the debouncer, not straight to the client; flushReadPoints flushes it without choosing a
// conversation.
void WsChatTransport::reportReadPoint(QString conversationId, qint64 seqId) {
    ws_.readPointDebouncer().update(conversationId, seqId);
}

void WsChatTransport::flushReadPoints() { ws_.readPointDebouncer().flushAll(); }

void WsChatTransport::sendTypingStatus(QString conversationId) { ws_.chat().sendTypingStatus(conversationId); }

void WsChatTransport::sendPresenceQuery(QString targetUserId) { ws_.chat().queryPresence(targetUserId); }

void WsChatTransport::pinMessage(QString conversationId, QString messageId) {
    ws_.chat().pin(conversationId, messageId);
}

void WsChatTransport::unpinMessage(QString conversationId, QString messageId) {
    ws_.chat().unpin(conversationId, messageId);
}

void WsChatTransport::deleteMessage(QString messageId, bool forAll) { ws_.chat().remove(messageId, forAll); }

void WsChatTransport::recallMessage(QString messageId) { ws_.chat().recall(messageId); }

void WsChatTransport::forwardMessage(QString messageId, QString toConversationId) {
    ws_.chat().forward(messageId, toConversationId);
}

std::optional<QString> WsChatTransport::getActiveConversationId() { return ws_.activeConversationId(); }

void WsChatTransport::setActiveConversationId(std::optional<QString> conversationId) {
    ws_.setActiveConversationId(std::move(conversationId));
}

}  // namespace qv
