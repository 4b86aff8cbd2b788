#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv {

// What the parts of the WebSocket client rely on of the one signed-in
// connection: sending on it, whether and which one is up, and who is signed
// in. The client implements it; a part's tests give a fake.
class WsSession {
public:
    virtual ~WsSession() = default;

    // Queued while authentication is pending; dropped (and logged) when
    // there is no connection.
    virtual void send(const QString& text) = 0;
    virtual void sendMap(const QVariantMap& command) = 0;
    // Straight onto the socket, authenticated or not.
    virtual void sendRaw(const QString& text) = 0;
    virtual bool isConnected() const = 0;
    virtual bool isAuthenticated() const = 0;
    // Moves on with every socket adopted and every connection given up, so
    // that work begun for one connection can tell it is gone.
    virtual quint64 connectionGeneration() const = 0;
    virtual QString signedInUserId() const = 0;
    virtual std::optional<QString> activeConversationId() const = 0;
    // The sign-in's ready signal waits for the conversation list answer.
    virtual bool authSuccessSignalPending() const = 0;
    virtual void releaseAuthSuccessSignal(const QString& reason) = 0;
};

}  // namespace qv
