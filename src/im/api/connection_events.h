#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace qv {

// The messaging connection's state and its event streams, for whoever
// only listens (the chat, the lists, the channels page reload on them).
//
// A stream is subscribed to for the life of ctx; the answer is the
// connection (invalid when there is no stream: nothing will arrive).
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;

    // Every event frame the connection has read.
    virtual QMetaObject::Connection messageEvents(QObject* ctx, std::function<void(QVariantMap)> listener) = 0;
    virtual QMetaObject::Connection pinResultEvents(QObject* ctx, std::function<void(QVariantMap)> listener) = 0;
    // The client message ids left unanswered when the connection dropped.
    virtual QMetaObject::Connection unconfirmedOnDisconnect(QObject* ctx,
                                                            std::function<void(QStringList)> listener) = 0;
    virtual QMetaObject::Connection typingEvents(QObject* ctx, std::function<void(QVariantMap)> listener) = 0;
    virtual QMetaObject::Connection presenceEvents(QObject* ctx, std::function<void(QVariantMap)> listener) = 0;
    // Every authentication that succeeded, the first and each after a
    // reconnection.
    virtual QMetaObject::Connection authSuccessSignals(QObject* ctx, std::function<void()> listener) = 0;
    virtual QMetaObject::Connection conversationsChanged(QObject* ctx, std::function<void()> listener) = 0;
    // Fires at every change of connectionState().
    virtual QMetaObject::Connection connectionStateChanges(QObject* ctx, std::function<void()> listener) = 0;

    virtual bool isConnected() = 0;
    virtual bool isAuthenticated() = 0;
    // The connection as the user is shown it: "connected", "connecting" or
    // "disconnected".
    virtual QString connectionState() = 0;
};

}  // namespace qv
