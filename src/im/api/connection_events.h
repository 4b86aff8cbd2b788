#pragma once

#include <QMetaObject>
#include <QObject>
#include <QVariantMap>
#include <functional>

namespace qv {

class WsClient;

// The connection's streams a page reloads on, each subscribed for the life
// of ctx; each answers the connection (invalid when nothing will arrive).
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    // Every event frame the connection has read.
    virtual QMetaObject::Connection subscribeMessageEvents(QObject* ctx,
                                                           std::function<void(QVariantMap event)> listener) = 0;
    // Every authentication that succeeded, the first and each after a
    // reconnection.
    virtual QMetaObject::Connection subscribeAuthSuccess(QObject* ctx, std::function<void()> listener) = 0;
};

// The streams of a WsClient.
class WsConnectionEvents final : public ConnectionEvents {
public:
    explicit WsConnectionEvents(WsClient& client) : client_(client) {}
    QMetaObject::Connection subscribeMessageEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override;
    QMetaObject::Connection subscribeAuthSuccess(QObject* ctx, std::function<void()> listener) override;

private:
    WsClient& client_;
};

// No connection (a page with no services installed, tests that need none):
// nothing arrives.
class NoConnectionEvents final : public ConnectionEvents {
public:
    QMetaObject::Connection subscribeMessageEvents(QObject*, std::function<void(QVariantMap)>) override { return {}; }
    QMetaObject::Connection subscribeAuthSuccess(QObject*, std::function<void()>) override { return {}; }
};

}  // namespace qv
