#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/ws/connect_lock.h"
#include "im/ws/session_credentials.h"

class QWebSocket;

namespace qv {

enum class WsStatus { connected, connecting, disconnected };
enum class WsProtocol { json, protobuf };

// "connected", "connecting" or "disconnected": the connection as the views
// name it.
QString wsStatusName(WsStatus status);
// "WsStatus.connected" ...: as the log names it.
QString wsStatusText(WsStatus status);
QString wsProtocolText(WsProtocol protocol);

// Why a connection is ended on purpose.
enum class WsDrop { reconnect, logout, forcedLogout };

// What the owner of a connection hears from it.
class WsConnectionListener {
public:
    virtual ~WsConnectionListener() = default;
    // Each decoded inbound event, in arrival order: the next one waits
    // until this one is handled.
    virtual QCoro::Task<void> handleInboundEvent(QVariantMap event) = 0;
    // The socket was lost (an error, a close, silence, a failed write or
    // open); told before it is closed and a reconnect is scheduled.
    virtual void connectionLost(bool wasAuthenticated) = 0;
    // The connection is ended on purpose; told before its socket goes.
    virtual void connectionDropped(WsDrop why) = 0;
    // The state that belongs to one socket is cleared.
    virtual void connectionCleared() = 0;
};

// The socket of the messaging core and its authentication: connect with
// single-flight and generation guards, the authentication frame, negotiated
// framing, heartbeat, reconnect back-off, the frames written while the
// sign-in is pending, and the inbound frames decoded in arrival order.
//
// All members run on the UI thread. Time goes through Clock::instance().
class WsConnection : public QObject {
    Q_OBJECT
public:
    // Inbound frames above this are refused (logged, not decoded); the
    // connection stays. Text frames count UTF-16 units, binary ones bytes.
    static constexpr qsizetype kMaxInboundFrameSize = 16 * 1024 * 1024;
    // The socket itself gives up on a message this large (it closes).
    static constexpr quint64 kTransportMessageLimit = 64ull * 1024 * 1024;
    static constexpr qint64 kConnectTimeoutMs = 10'000;
    static constexpr qint64 kHeartbeatPeriodMs = 1'500;
    static constexpr qint64 kSilenceBeforePingMs = 15'000;
    static constexpr int kMaxMissedPongs = 3;
    static constexpr int kMaxReconnectAttempts = 50;
    static constexpr qsizetype kInPlaceDecodeLimit = 10'240;

    // credentials: whose token the authentication frame carries when
    // connect() is given none.
    WsConnection(WsConnectionListener& listener, std::shared_ptr<SessionCredentials> credentials,
                 QObject* parent = nullptr);
    ~WsConnection() override;

    void setBaseUrl(const QString& url);
    QString wsUrl() const { return wsUrl_; }
    // Completes when the attempt has ended (socket open and auth frame sent,
    // or failed); does not wait for "auth_success".
    QCoro::Task<void> connect(std::optional<QString> forceToken = std::nullopt);
    void forceReconnectNow();
    // Ends the connection and refuses connects until reset() (a logout).
    void shutDown(WsDrop why);
    // Connects are allowed again, with a fresh back-off and no queued frames.
    void reset();
    // The connectivity verdict of the platform's network monitor.
    void onConnectivityChanged(const QList<int>& kinds);

    bool isConnected() const;
    bool isAuthenticated() const { return isConnected() && authenticated_; }
    bool hasSocket() const { return channel_ != nullptr; }
    WsStatus status() const { return status_; }
    std::optional<qint64> rttMs() const { return rttMs_; }
    std::optional<QString> nodeId() const { return nodeId_; }
    WsProtocol protocol() const { return protocol_; }
    bool manuallyDisconnected() const { return manuallyDisconnected_; }
    int reconnectAttempts() const { return reconnectAttempts_; }
    std::optional<qint64> lastReconnectDelayMs() const { return lastReconnectDelayMs_; }
    bool reconnectPending() const { return reconnectTimer_.active(); }
    quint64 generation() const { return connectionGeneration_; }
    QStringList queuedSends() const { return queuedSends_; }

    // Queued while the sign-in is pending; dropped (and logged) without a
    // connection.
    void send(const QString& text);
    void sendMap(const QVariantMap& command);
    // Straight onto the socket, in the negotiated framing.
    void sendRaw(const QString& text);
    void flushQueuedSends();
    QCoro::Task<void> onTextFrame(QString text);
    QCoro::Task<void> onBinaryFrame(QByteArray bytes);

    // ---- what the inbound events say of the connection ----
    // Any event shows the connection alive.
    void noteInboundActivity();
    void notePong();
    // "auth_success": the node and the framing the server chose.
    void adoptAuthSuccess(const QVariant& nodeId, const QVariant& negotiatedProtocol);
    // The sign-in sequence has made the connection usable.
    void markAuthenticated();
    void resetReconnectAttempts() { reconnectAttempts_ = 0; }
    void clearConnectionState();

Q_SIGNALS:
    void statusChanged(qv::WsStatus status);
    void rttMsChanged();
    void nodeIdChanged();
    void authenticatedChanged(bool authenticated);

private:
    QCoro::Task<void> connectBody(std::optional<QString> forceToken, quint64 generation);
    void watchConnectivityOnce();
    std::optional<QString> authToken(const std::optional<QString>& forceToken) const;
    void sendAuthentication(const std::optional<QString>& forceToken, const QString& url, quint64 g, quint64 e);
    void adoptSocket(QWebSocket* socket);
    void closeChannel();
    void onDisconnected();
    void scheduleReconnect();
    void startHeartbeat();
    void heartbeatTick();
    void setStatus(WsStatus status);
    void setRtt(std::optional<qint64> rtt);
    void setNode(std::optional<QString> node);
    void adoptNegotiatedProtocol(const QVariant& negotiated);
    QCoro::Task<void> dispatchFromFrame(QVariantMap event);
    // Frames are handled one after the other in arrival order, even when a
    // long text is decoded on a worker thread.
    void enqueueFrame(QString text, QByteArray bytes, bool binary);
    QCoro::Task<void> drainInbound();

    WsConnectionListener& listener_;
    std::shared_ptr<SessionCredentials> credentials_;
    QString baseUrl_;
    QString wsUrl_;
    QWebSocket* channel_ = nullptr;
    WsStatus status_ = WsStatus::disconnected;
    std::optional<qint64> rttMs_;
    std::optional<QString> nodeId_;
    WsProtocol protocol_ = WsProtocol::json;
    bool authenticated_ = false;
    bool manuallyDisconnected_ = false;
    ConnectLock lock_;
    quint64 connectionGeneration_ = 0;
    int reconnectAttempts_ = 0;
    std::optional<qint64> lastReconnectDelayMs_;
    Timer reconnectTimer_;
    Timer heartbeatTimer_;
    int missedPongs_ = 0;
    qint64 lastActivityMs_ = 0;
    std::optional<qint64> lastPingSentAt_;
    bool wasOnline_ = true;
    bool monitorStarted_ = false;
    QStringList queuedSends_;
    int textFrames_ = 0;
    int binaryFrames_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct InboundFrame {
        QString text;
        QByteArray bytes;
        bool binary = false;
    };
    std::deque<InboundFrame> inbound_;
    bool draining_ = false;
};

}  // namespace qv
