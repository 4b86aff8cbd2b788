/*
 * Passes friend events from the socket client to listeners and outgoing calls back to it, testing
 * the guarded pointer before each use.
 */
#include "im/api/connection_friends.h"

#include "im/ws/ws_client.h"

namespace qv {

ConnectionFriendEvents::ConnectionFriendEvents(WsClient* ws) : ws_(ws) {}

QMetaObject::Connection ConnectionFriendEvents::onFriendEvent(QObject* ctx, Listener listener) {
    // The empty connection tells the caller that no event will arrive.
    if (!ws_) return {};
    return QObject::connect(ws_.data(), &WsClient::friendEvent, ctx,
                            [listener = std::move(listener)](const QVariantMap& event) { listener(event); });
}

void ConnectionFriendEvents::notifyConversationsChanged() {
    if (ws_) ws_->notifyConversationsChanged();
}

void ConnectionFriendEvents::sendJson(QString text) {
    if (ws_) ws_->send(text);
}

}  // namespace qv
