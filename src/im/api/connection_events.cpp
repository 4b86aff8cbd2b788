/*
 * Connects two WsClient signals to plain std::function listeners. ctx is the context object of
 * each connection, so Qt ends it when ctx is destroyed.
 */
#include "im/api/connection_events.h"

#include "im/ws/ws_client.h"

namespace qv {

QMetaObject::Connection WsConnectionEvents::subscribeMessageEvents(QObject* ctx,
                                                                   std::function<void(QVariantMap)> listener) {
    // The lambda owns the listener, so it lives as long as the connection does.
    return QObject::connect(&client_, &WsClient::messageEvent, ctx,
                            [listener = std::move(listener)](const QVariantMap& event) { listener(event); });
}

QMetaObject::Connection WsConnectionEvents::subscribeAuthSuccess(QObject* ctx, std::function<void()> listener) {
    return QObject::connect(&client_, &WsClient::authSuccessSignal, ctx,
                            [listener = std::move(listener)] { listener(); });
}

}  // namespace qv
