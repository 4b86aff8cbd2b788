/*
 * Keeps one WebSocket open to the server: it connects, authenticates, pings, reconnects with
 * growing delays and passes decoded frames to a listener. An attempt runs under lock_ in
 * connectBody(), which opens a socket, adopts it and sends the authentication frame. Two
 * generation counters tell late results and callbacks of a superseded socket from current ones.
 * Outgoing text waits in a queue until authentication succeeds, then leaves through sendRaw() as
 * JSON or protobuf. Incoming frames pass through a second queue with a single drainer, so they are
 * handled in arrival order.
 */
#include "im/ws/ws_connection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/network_monitor.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/secure_storage.h"
#include "im/ws/ws_frame_text.h"
#include "im/ws/ws_values.h"
#include "protocol/json_event_decoder.h"
#include "protocol/ws_envelope_codec.h"

namespace qv {

namespace {

using ws_detail::kCat;

// Holds non-ASCII text, so both the authentication frame and its log entry convert it with
// fromUtf8().
constexpr const char* kHotpatchTag = "fix iOS 相册权限走系统默认弹窗";

// Fires once; the coroutine that waits on it holds it.
class OpenSignal : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    bool ok = false;
    QString error;
    // Connected, error, disconnected and timeout can all arrive for one attempt. The first one
    // decides the outcome and later ones are ignored, so a disconnect that follows an error cannot
    // replace the error text.
    void settle(bool success, const QString& why) {
        if (settled) {
            return;
        }
        settled = true;
        ok = success;
        error = why;
        Q_EMIT fired();
    }
Q_SIGNALS:
    // The body of this signal is generated by moc, which is why the file includes
    // ws_connection.moc at its end.
    void fired();
};

// Trims before cutting, so leading spaces do not use up the 50 characters and text made only of
// spaces becomes empty, which readAuthDevice() then replaces.
QString cut50(const QString& text) { return text.trimmed().left(50); }

struct OpenResult {
    bool ok = false;
    QString error;
};

// Opens the socket; answers once it is open, has failed or has timed out.
// It touches nothing of the client, which may be gone by then.
QCoro::Task<OpenResult> openSocket(QWebSocket* socket, QString url) {
    auto signal = std::make_shared<OpenSignal>();
    // The lambdas refer to a local of this coroutine, so they must not run once it has ended; the
    // timer is cancelled and the socket disconnected from the signal before the return.
    QObject::connect(socket, &QWebSocket::connected, signal.get(), [&signal] { signal->settle(true, {}); });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), signal.get(),
                     [&signal, socket](QAbstractSocket::SocketError) { signal->settle(false, socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, signal.get(),
                     [&signal] { signal->settle(false, QStringLiteral("connection closed while opening")); });
    Timer timeout = Clock::instance().singleShot(WsConnection::kConnectTimeoutMs, [&signal] {
        signal->settle(false, QStringLiteral("connect timed out after 10000 ms"));
    });
    // The socket may be destroyed while this coroutine waits; the guarded pointer then turns null
    // and the final disconnect is skipped.
    QPointer<QWebSocket> opening(socket);
    socket->open(QUrl(url));
    // open() may settle the result before it returns. The signal has then already fired, and
    // waiting for it would never end, because settle() fires only once.
    if (!signal->settled) {
        co_await qCoro(signal.get(), &OpenSignal::fired);
    }
    timeout.cancel();
    if (opening) {
        QObject::disconnect(socket, nullptr, signal.get(), nullptr);
    }
    co_return OpenResult{signal->ok, signal->error};
}

// What the authentication frame says of this device, cut to the lengths
// the server keeps. Throws when the device cannot be read.
struct AuthDevice {
    QString name;
    QString id;
    QString clientVersion;
    QString platform;
};

// Reads the values first and normalizes them afterwards. Name and version are trimmed, cut to 50
// characters and given a fallback when nothing is left; the platform is passed on as it is. An
// exception from any of the reads goes to sendAuthentication(), which treats it as a failed
// connection.
AuthDevice readAuthDevice() {
    AuthDevice device;
    device.name = DeviceIdentity::deviceName();
    // The machine's stable id: the server knows a device across runs and
    // instances by it (the per-instance id goes in the REST headers).
    device.id = DeviceId::get();
    device.clientVersion = DeviceIdentity::clientVersion();
    device.platform = DeviceIdentity::platformName();
    device.name = cut50(device.name);
    if (device.name.isEmpty()) {
        device.name = QStringLiteral("Unknown Device");
    }
    device.id = normalizeDeviceId(device.id);
    device.clientVersion = cut50(device.clientVersion);
    if (device.clientVersion.isEmpty()) {
        device.clientVersion = QStringLiteral("unknown");
    }
    return device;
}

// QJsonObject orders keys itself; the frame is written by hand to keep the
// documented key order.
QString authFrame(const QString& token, const AuthDevice& device) {
    // Each key is serialized as an object of its own and stripped of its braces, which leaves the
    // escaping to Qt. For example {"type":"auth"} loses the first character and then the last,
    // leaving "type":"auth" to be appended.
    QByteArray frame = "{";
    auto add = [&frame](const char* key, const QJsonValue& value) {
        // The frame holds just the opening brace before the first key, so a size above 1 means a
        // comma is due.
        if (frame.size() > 1) {
            frame += ',';
        }
        frame += QJsonDocument(QJsonObject{{QLatin1String(key), value}}).toJson(QJsonDocument::Compact).mid(1);
        frame.chop(1);
    };
    add("type", QStringLiteral("auth"));
    add("token", token);
    add("deviceName", device.name);
    add("platform", device.platform);
    add("deviceId", device.id);
    add("clientVersion", device.clientVersion);
    add("hotpatchTag", QString::fromUtf8(kHotpatchTag));
    add("supportsBatch", true);
    add("protocolVersion", 3);
    add("clientCapabilities",
        QJsonObject{{"groupMessageSignal", false}, {"pullLog", true}, {"v3Sync", true}, {"groupSeqCursor", true}});
    // This only asks for protobuf. The frame itself is sent as JSON, and the format changes once
    // adoptNegotiatedProtocol() receives the answer.
    add("protocol", QStringLiteral("protobuf"));
    frame += '}';
    return QString::fromUtf8(frame);
}

}  // namespace

QString wsStatusName(WsStatus status) {
    switch (status) {
        case WsStatus::connected:
            return QStringLiteral("connected");
        case WsStatus::connecting:
            return QStringLiteral("connecting");
        // Leaves the switch for the final return, so a value outside the enum is also named
        // "disconnected".
        case WsStatus::disconnected:
            break;
    }
    return QStringLiteral("disconnected");
}

QString wsStatusText(WsStatus status) { return QStringLiteral("WsStatus.") + wsStatusName(status); }

QString wsProtocolText(WsProtocol protocol) {
    return protocol == WsProtocol::protobuf ? QStringLiteral("WsProtocol.protobuf") : QStringLiteral("WsProtocol.json");
}

WsConnection::WsConnection(WsConnectionListener& listener, std::shared_ptr<SessionCredentials> credentials,
                           QObject* parent)
    : QObject(parent), listener_(listener), credentials_(std::move(credentials)) {}

// Clearing the alive flag first tells suspended coroutines, which hold their own copy of the
// pointer, not to touch this object when they resume. The listener is still called from
// clearConnectionState(), so it must outlive the connection.
WsConnection::~WsConnection() {
    *alive_ = false;
    clearConnectionState();
    closeChannel();
}

// Emits only on a real change, so the teardown paths can set the same status repeatedly without
// extra signals.
void WsConnection::setStatus(WsStatus status) {
    if (status_ != status) {
        status_ = status;
        Q_EMIT statusChanged(status);
    }
}

void WsConnection::setRtt(std::optional<qint64> rtt) {
    if (rttMs_ != rtt) {
        rttMs_ = rtt;
        Q_EMIT rttMsChanged();
    }
}

void WsConnection::setNode(std::optional<QString> node) {
    if (nodeId_ != node) {
        nodeId_ = std::move(node);
        Q_EMIT nodeIdChanged();
    }
}

// Means that the socket is open, not that the server has accepted the login; authenticated_ tracks
// that separately.
bool WsConnection::isConnected() const { return channel_ != nullptr && status_ == WsStatus::connected; }

void WsConnection::setBaseUrl(const QString& url) {
    QString base = url;
    if (base.endsWith(QLatin1String("/v3"))) {
        base.chop(3);
    }
    const QString full = base.isEmpty() ? QString() : base + QStringLiteral("/v3");
    const bool changed = full != wsUrl_;
    // Both members are stored before the reconnect below, because the new attempt reads wsUrl_.
    baseUrl_ = base;
    wsUrl_ = full;
    if (changed && !full.isEmpty()) {
        forceReconnectNow();
    }
}

// After shutDown() this returns a task that is already complete, and it stays that way until
// reset(). Otherwise the attempt goes through lock_, which supplies the generation that
// connectBody() later compares.
QCoro::Task<void> WsConnection::connect(std::optional<QString> forceToken) {
    if (manuallyDisconnected_) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return lock_.run([this, forceToken](quint64 generation) { return connectBody(forceToken, generation); });
}

void WsConnection::closeChannel() {
    if (!channel_) {
        return;
    }
    // The member is cleared and the slots are disconnected before abort(), so signals raised by
    // the abort cannot lead back into onDisconnected(). Deletion is deferred because this can run
    // inside one of the socket's own signal handlers.
    QWebSocket* socket = channel_;
    channel_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Subscribed at the first attempt and never stopped.
void WsConnection::watchConnectivityOnce() {
    if (monitorStarted_) {
        return;
    }
    monitorStarted_ = true;
    QObject::connect(&NetworkMonitor::instance(), &NetworkMonitor::connectivityChanged, this,
                     [this](const QList<NetworkConnectivityType>& kinds) {
                         QList<int> plain;
                         for (auto k : kinds) {
                             plain.append(static_cast<int>(k));
                         }
                         onConnectivityChanged(plain);
                     });
}

// The given token, else the credentials'; a failed read is no token.
std::optional<QString> WsConnection::authToken(const std::optional<QString>& forceToken) const {
    // A forced token is used even if it is empty; the credentials are read only when none was
    // given. sendAuthentication() rejects the empty case.
    std::optional<QString> token = forceToken;
    if (!token) {
        try {
            token = credentials_->token();
        } catch (const std::exception& ex) {
            consoleLog(QStringLiteral("[WS] token read failed: ") + QString::fromUtf8(ex.what()));
        }
    }
    // Logs only whether a token exists and where it came from, never the token itself.
    consoleLog(QStringLiteral("[WS] auth prep | hasToken=%1 | usingForceToken=%2")
                   .arg(token.has_value() ? "true" : "false", forceToken.has_value() ? "true" : "false"));
    return token;
}

// Makes one attempt, from opening the socket to sending the authentication frame. Everything may
// change while the socket opens, so after the wait the checks come in a fixed order: whether this
// object still exists, whether the open succeeded, and whether the attempt is still current. Until
// adoptSocket() runs, the new socket has no parent, so each early exit has to dispose of it.
QCoro::Task<void> WsConnection::connectBody(std::optional<QString> forceToken, quint64 g) {
    auto alive = alive_;
    if (wsUrl_.isEmpty()) {
        consoleLog(
            QStringLiteral("[WS] connect skipped: wsUrl is empty (waiting for NodeService cdn.json node selection)"));
        setStatus(WsStatus::disconnected);
        co_return;
    }
    // A second caller finds the work done and leaves the live connection untouched.
    if (channel_ && status_ == WsStatus::connected) {
        co_return;
    }
    if (channel_) {
        consoleLog(QStringLiteral("[WS] Cleaning up stale half-open channel before reconnect"));
        closeChannel();
    }
    watchConnectivityOnce();
    setStatus(WsStatus::connecting);
    ImLogger::instance().info(kCat, QStringLiteral("connecting"), {{"url", wsUrl_}, {"attempt", reconnectAttempts_}});
    // The counter and URL are copied before the wait: the first shows later whether the connection
    // was replaced, the second keeps the log entries on the address that was actually tried.
    const quint64 d = connectionGeneration_;
    const QString url = wsUrl_;

    auto socket = new QWebSocket();
    QPointer<QWebSocket> opening(socket);
    // Named, not a temporary of the co_await: this compiler leaks the frame
    // of a temporary task whose await ends in an exception.
    auto open = openSocket(socket, url);
    const OpenResult opened = co_await std::move(open);
    // No member may be read before this check, since the object may have been destroyed during the
    // wait. Only the local copy of the flag and the guarded socket pointer are used.
    if (!*alive) {
        if (opening) {
            socket->abort();
            socket->deleteLater();
        }
        co_return;
    }
    if (!opened.ok) {
        if (opening) {
            socket->abort();
            socket->deleteLater();
        }
        // A superseded attempt ends quietly; calling onDisconnected() here would tear down the
        // state of whatever replaced it.
        if (lock_.generation() != g) {
            co_return;
        }
        consoleLog(QStringLiteral("Error starting WS: ") + opened.error);
        ImLogger::instance().warn(kCat, QStringLiteral("connect failed"), {{"url", url}, {"error", opened.error}});
        onDisconnected();
        co_return;
    }
    // The socket opened, but a reconnect or shutdown came in between. It was never adopted, so it
    // is discarded without touching status or timers.
    if (lock_.generation() != g || connectionGeneration_ != d) {
        consoleLog(QStringLiteral("[WS] Stale connect resolved (gen mismatch), closing orphan socket"));
        socket->abort();
        socket->deleteLater();
        co_return;
    }
    adoptSocket(socket);
    // Read after adoptSocket(), which raised the counter; the earlier value d would no longer
    // match.
    const quint64 e = connectionGeneration_;
    consoleLog(QStringLiteral("WS Connection Initiated"));
    reconnectTimer_.cancel();
    // Each new socket starts with JSON, whatever format the previous connection had negotiated.
    protocol_ = WsProtocol::json;

    sendAuthentication(forceToken, url, g, e);
}

// The authentication frame on the socket just adopted, then the heartbeat;
// without a token or a readable device the connection ends instead. The
// generations are the lock's and the connection's of that socket.
void WsConnection::sendAuthentication(const std::optional<QString>& forceToken, const QString& url, quint64 g,
                                      quint64 e) {
    const std::optional<QString> token = authToken(forceToken);
    // This path sets the status directly and schedules no retry, unlike the failed device read
    // below, which goes through onDisconnected().
    if (!token || token->isEmpty()) {
        consoleLog(QStringLiteral("[WS] ERROR: token is null/empty, skipping auth and disconnecting"));
        closeChannel();
        setStatus(WsStatus::disconnected);
        return;
    }
    AuthDevice device;
    try {
        device = readAuthDevice();
    } catch (const std::exception& ex) {
        consoleLog(QStringLiteral("Error starting WS: ") + QString::fromUtf8(ex.what()));
        ImLogger::instance().warn(kCat, QStringLiteral("connect failed"),
                                  {{"url", url}, {"error", QString::fromUtf8(ex.what())}});
        onDisconnected();
        return;
    }
    // Reading the token and device runs outside code, so the generations are compared once more
    // before credentials are written to the socket.
    if (lock_.generation() != g || connectionGeneration_ != e) {
        closeChannel();
        return;
    }
    consoleLog(QStringLiteral("[WS] sending auth | platform=%1 | deviceName=%2 | version=%3 | tokenLen=%4")
                   .arg(device.platform, device.name, device.clientVersion)
                   .arg(token->size()));
    ImLogger::instance().info(kCat, QStringLiteral("auth sent"),
                              {{"deviceId", device.id},
                               {"platform", device.platform},
                               {"clientVersion", device.clientVersion},
                               {"hotpatchTag", QString::fromUtf8(kHotpatchTag)}});
    // Uses sendRaw() because send() would queue the frame until authentication, which this very
    // frame has to bring about.
    sendRaw(authFrame(*token, device));
    startHeartbeat();
}

// Takes ownership of an open socket and makes it the current channel. The status becomes connected
// here, before authentication.
void WsConnection::adoptSocket(QWebSocket* socket) {
    if (channel_) {
        closeChannel();
    }
    channel_ = socket;
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kTransportMessageLimit);
    // Raised before the handlers are connected, so each of them captures the number that belongs
    // to this socket.
    connectionGeneration_ += 1;
    const quint64 e = connectionGeneration_;
    setStatus(WsStatus::connected);
    ImLogger::instance().info(kCat, QStringLiteral("connected"), {{"url", wsUrl_}});
    // Compares both number and pointer, so a signal from a replaced socket does nothing. It also
    // handles an error followed by a disconnect: the first call clears channel_, and the second no
    // longer matches.
    auto current = [this, e, socket] { return connectionGeneration_ == e && channel_ == socket; };
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, current](const QString& text) {
        if (current()) {
            enqueueFrame(text, {}, false);
        }
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, current](const QByteArray& bytes) {
        if (current()) {
            enqueueFrame({}, bytes, true);
        }
    });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this, current, socket](QAbstractSocket::SocketError) {
                         if (current()) {
                             consoleLog(QStringLiteral("WS Error: ") + socket->errorString());
                             onDisconnected();
                         }
                     });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, current] {
        if (current()) {
            consoleLog(QStringLiteral("WS Connection closed"));
            onDisconnected();
        }
    });
}

// Drops what belongs to a single connection: heartbeat, open ping, login state and negotiated
// format. queuedSends_ is left alone, so texts waiting for authentication survive a reconnect;
// reset() is what empties them.
void WsConnection::clearConnectionState() {
    heartbeatTimer_.cancel();
    listener_.connectionCleared();
    // Otherwise a pong on the next connection would be measured against a ping sent on the old
    // one.
    lastPingSentAt_.reset();
    if (authenticated_) {
        authenticated_ = false;
        Q_EMIT authenticatedChanged(false);
    }
    protocol_ = WsProtocol::json;
}

// Common path for a connection that failed or was lost, as opposed to one dropped on purpose. The
// listener must be told before clearConnectionState(), which resets the authenticated_ value
// passed to it. The retry is scheduled last, once the old state is gone.
void WsConnection::onDisconnected() {
    lock_.invalidate();
    listener_.connectionLost(authenticated_);
    closeChannel();
    clearConnectionState();
    setStatus(WsStatus::disconnected);
    setRtt(std::nullopt);
    setNode(std::nullopt);
    scheduleReconnect();
}

void WsConnection::scheduleReconnect() {
    if (manuallyDisconnected_) {
        return;
    }
    // At the cap no timer is started, so retries stop until forceReconnectNow() or reset() sets
    // the count back to zero.
    if (reconnectAttempts_ >= kMaxReconnectAttempts) {
        ImLogger::instance().warn(kCat, QStringLiteral("reconnect cap reached"), {{"attempts", reconnectAttempts_}});
        setStatus(WsStatus::disconnected);
        return;
    }
    reconnectTimer_.cancel();
    const int n = std::clamp(reconnectAttempts_, 0, 5);
    // Doubles the wait per attempt: counts 0, 1, 2, 3 and 4 give 2, 4, 8, 16 and 32 seconds. From
    // count 5 on, the 64 seconds are clamped to 60.
    const qint64 seconds = std::clamp<qint64>(qint64(1) << (n + 1), 2, 60);
    // Adds 0 to 999 ms taken from the clock, so the first retry waits between 2000 and 2999 ms.
    // The sign is removed below because a negative clock value would give a negative remainder.
    const qint64 jitter = Clock::instance().nowMs() % 1000;
    const qint64 delay = seconds * 1000 + (jitter < 0 ? -jitter : jitter);
    reconnectAttempts_ += 1;
    lastReconnectDelayMs_ = delay;
    ImLogger::instance().info(kCat, QStringLiteral("reconnect scheduled"),
                              {{"delayMs", delay}, {"attempt", reconnectAttempts_}});
    reconnectTimer_ = Clock::instance().singleShot(delay, [this] {
        consoleLog(QStringLiteral("Attempting WS Reconnect (attempt %1)...").arg(reconnectAttempts_));
        spawn(connect(), QStringLiteral("ws reconnect"));
    });
}

void WsConnection::startHeartbeat() {
    heartbeatTimer_.cancel();
    missedPongs_ = 0;
    // Counts as activity, so a full silent period has to pass before the first ping.
    lastActivityMs_ = Clock::instance().nowMs();
    heartbeatTimer_ = Clock::instance().repeating(kHeartbeatPeriodMs, [this] { heartbeatTick(); });
}

// Pings only after silence, since any noted inbound traffic already shows the connection is alive.
// Each silent period adds one miss, and noteInboundActivity() or notePong() sets the count back to
// zero. With a limit of 3, for example, the first two silent periods send a ping and the third
// ends the connection.
void WsConnection::heartbeatTick() {
    if (!channel_ || status_ != WsStatus::connected) {
        return;
    }
    const qint64 now = Clock::instance().nowMs();
    if (now - lastActivityMs_ <= kSilenceBeforePingMs) {
        return;
    }
    missedPongs_ += 1;
    if (missedPongs_ < kMaxMissedPongs) {
        lastPingSentAt_ = now;
        // Restarts the silence period, so the next tick does not ping again at once but gives the
        // server time to answer.
        lastActivityMs_ = now;
        ImLogger::instance().debug(kCat, QStringLiteral("ping sent"));
        sendRaw(QStringLiteral("{\"type\":\"ping\"}"));
        return;
    }
    ImLogger::instance().warn(kCat, QStringLiteral("zombie detected"),
                              {{"missedPongs", missedPongs_}, {"willReconnect", true}});
    consoleLog(QStringLiteral("WS missed %1 pongs, forcing reconnect").arg(missedPongs_));
    closeChannel();
    onDisconnected();
}

// Replaces the connection at once, skipping any remaining backoff. Invalidating the lock and
// raising the generation come first, so a running attempt or an old socket's signal is recognized
// as stale. The new attempt passes no token and so uses the credentials'.
void WsConnection::forceReconnectNow() {
    if (manuallyDisconnected_) {
        return;
    }
    consoleLog(QStringLiteral("[WS] forceReconnectNow called"));
    lock_.invalidate();
    reconnectTimer_.cancel();
    reconnectAttempts_ = 0;
    connectionGeneration_ += 1;
    listener_.connectionDropped(WsDrop::reconnect);
    clearConnectionState();
    closeChannel();
    setStatus(WsStatus::disconnected);
    setRtt(std::nullopt);
    setNode(std::nullopt);
    spawn(connect(), QStringLiteral("ws force reconnect"));
}

// Acts in two cases: the network came back, or it is reported again while the connection is down,
// which also covers a retry count that reached its cap. Going offline changes nothing but the
// remembered state.
void WsConnection::onConnectivityChanged(const QList<int>& kinds) {
    const int none = static_cast<int>(NetworkConnectivityType::none);
    bool online = false;
    for (int k : kinds) {
        online = online || k != none;
    }
    // Indexed by the numeric value of the connectivity type, so the order must match that enum;
    // values outside 0 to 6 are clamped.
    static const char* names[] = {"bluetooth", "wifi", "ethernet", "mobile", "none", "vpn", "other"};
    const QString to =
        kinds.isEmpty() ? QStringLiteral("unknown") : QString::fromLatin1(names[std::clamp(kinds.first(), 0, 6)]);
    ImLogger::instance().info(QStringLiteral("IM_NET"), QStringLiteral("connectivity change"),
                              {{"from", wasOnline_ ? "online" : "offline"},
                               {"to", online ? to : QStringLiteral("none")},
                               {"wsWillReconnect", online && !wasOnline_}});
    if (online && !wasOnline_) {
        consoleLog(QStringLiteral("[WS] Network restored, forcing immediate reconnect"));
        forceReconnectNow();
    } else if (online && status_ == WsStatus::disconnected && !manuallyDisconnected_) {
        consoleLog(QStringLiteral("[WS] Network available but disconnected (reconnect exhausted), resetting"));
        forceReconnectNow();
    }
    // Updated last, because the comparisons above need the previous state.
    wasOnline_ = online;
}

// Has three outcomes: without a connection the text is dropped with a log entry, before
// authentication it is queued, and afterwards it is written at once. Callers get no sign of which
// one happened.
void WsConnection::send(const QString& text) {
    if (!isConnected()) {
        ImLogger::instance().warn(kCat, QStringLiteral("send dropped: not connected"),
                                  {{"msgLen", text.size()}, {"wsStatus", wsStatusText(status_)}});
        consoleLog(QStringLiteral("Cannot send message: WS not connected"));
        return;
    }
    if (!authenticated_) {
        queuedSends_.append(text);
        ImLogger::instance().warn(kCat, QStringLiteral("send queued: auth pending"),
                                  {{"queueDepth", queuedSends_.size()}, {"msgLen", text.size()}});
        consoleLog(QStringLiteral("[WS] queued message (auth pending) | %1B | queue=%2")
                       .arg(text.size())
                       .arg(queuedSends_.size()));
        return;
    }
    sendRaw(text);
}

void WsConnection::sendMap(const QVariantMap& command) {
    send(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(command)).toJson(QJsonDocument::Compact)));
}

void WsConnection::flushQueuedSends() {
    if (queuedSends_.isEmpty()) {
        return;
    }
    consoleLog(QStringLiteral("[WS] flushing %1 queued messages after auth").arg(queuedSends_.size()));
    // Empties the member before writing, so the loop runs over its own list and cannot be
    // disturbed by sends queued meanwhile. The texts leave in the order they were queued, in
    // whatever format protocol_ holds at that moment.
    const QStringList queued = std::exchange(queuedSends_, {});
    for (const QString& text : queued) {
        sendRaw(text);
    }
}

// Writes without looking at authenticated_, which the login frame and the flush depend on. The
// text is decoded in both formats: protobuf needs the result for encoding, JSON only for the log.
// Text that does not decode is still sent in JSON mode but counts as a failure in protobuf mode.
void WsConnection::sendRaw(const QString& text) {
    if (!isConnected()) {
        ImLogger::instance().error(kCat, QStringLiteral("send raw dropped: not connected"), {{"msgLen", text.size()}});
        consoleLog(QStringLiteral("Cannot send message: WS not connected"));
        return;
    }
    const bool binary = protocol_ == WsProtocol::protobuf;
    QString failure;
    auto decoded = protocol::decodeJsonEvent(text);
    const bool isPing = decoded.ok() && decoded.value().value("type").toString() == QLatin1String("ping");
    if (binary) {
        if (!decoded.ok()) {
            failure = decoded.error().message;
        } else {
            auto bytes = protocol::encodeJsonAsEnvelope(decoded.value());
            if (!bytes.ok()) {
                failure = bytes.error().message;
            } else {
                consoleLog(isPing ? QStringLiteral("[WS 发送] type=ping | PROTOBUF %1B").arg(bytes.value().size())
                                  : QStringLiteral("[WS 发送] PROTOBUF | %1B\n").arg(bytes.value().size()) +
                                        formatWsLog(decoded.value()));
                if (channel_->sendBinaryMessage(bytes.value()) != bytes.value().size()) {
                    failure = QStringLiteral("socket write failed: ") + channel_->errorString();
                }
            }
        }
    } else {
        if (isPing) {
            consoleLog(QStringLiteral("[WS 发送] type=ping | JSON %1B").arg(text.size()));
        } else if (decoded.ok()) {
            consoleLog(QStringLiteral("[WS 发送] JSON | %1B\n").arg(text.size()) + formatWsLog(decoded.value()));
        } else {
            consoleLog(QStringLiteral("[WS 发送] JSON | %1B | ").arg(text.size()) + redactRawText(text));
        }
        // The return value counts bytes, so it is compared with the UTF-8 length and not with
        // text.size(): "é" is one character but two bytes.
        if (channel_->sendTextMessage(text) != text.toUtf8().size()) {
            failure = QStringLiteral("socket write failed: ") + channel_->errorString();
        }
    }
    // Encoding and write errors end up here alike, and both close the connection and schedule a
    // retry.
    if (!failure.isEmpty()) {
        ImLogger::instance().error(
            kCat, QStringLiteral("send raw failed"),
            {{"errorMsg", failure}, {"protocol", binary ? "protobuf" : "json"}, {"msgLen", text.size()}});
        consoleLog(QStringLiteral("WS send failed: ") + failure);
        onDisconnected();
    }
}

void WsConnection::enqueueFrame(QString text, QByteArray bytes, bool binary) {
    // Counts bytes for binary frames but UTF-16 units for text, so the same limit allows non-ASCII
    // text more bytes.
    const qsizetype size = binary ? bytes.size() : text.size();
    if (size > kMaxInboundFrameSize) {
        ImLogger::instance().warn(kCat, QStringLiteral("inbound frame too large, refused"),
                                  {{"size", size}, {"binary", binary}, {"limit", kMaxInboundFrameSize}});
        consoleLog(QStringLiteral("[WS RECV] frame of %1 refused: over the size limit").arg(size));
        return;
    }
    inbound_.push_back(InboundFrame{std::move(text), std::move(bytes), binary});
    // At most one drainer runs at a time; a second one could overtake a frame whose handling is
    // suspended. The flag is set before spawn() because the coroutine may run at once and clear it
    // again.
    if (!draining_) {
        draining_ = true;
        spawn(drainInbound(), QStringLiteral("ws inbound frames"));
    }
}

QCoro::Task<void> WsConnection::drainInbound() {
    auto alive = alive_;
    // The alive flag is tested before the queue on each round, because handling a frame may
    // suspend and the object may be gone afterwards.
    while (*alive && !inbound_.empty()) {
        InboundFrame frame = std::move(inbound_.front());
        inbound_.pop_front();
        if (frame.binary) {
            co_await onBinaryFrame(std::move(frame.bytes));
        } else {
            co_await onTextFrame(std::move(frame.text));
        }
    }
    if (*alive) {
        draining_ = false;
    }
}

QCoro::Task<void> WsConnection::onTextFrame(QString text) {
    auto alive = alive_;
    textFrames_ += 1;
    consoleLog(QStringLiteral("[WS RECV] JSON text frame | %1B | total=%2").arg(text.size()).arg(textFrames_));
    std::optional<protocol::CodecResult<protocol::WsEvent>> decoded;
    // Large texts are parsed on a worker thread to keep this one responsive. Order is preserved,
    // since the drainer waits for the result before it takes the next frame.
    if (text.size() > kInPlaceDecodeLimit) {
        // Named, not a temporary inside the co_await: this compiler destroys
        // such temporaries twice.
        auto job = [text] { return protocol::decodeJsonEvent(text); };
        QFuture<protocol::CodecResult<protocol::WsEvent>> future = QtConcurrent::run(std::move(job));
        auto result = co_await future;
        decoded.emplace(std::move(result));
        if (!*alive) {
            co_return;
        }
    } else {
        decoded.emplace(protocol::decodeJsonEvent(text));
    }
    if (!decoded->ok()) {
        // Valid JSON that is not an object is dropped without a log line; other decode errors are
        // reported.
        if (decoded->error().kind != protocol::CodecError::Kind::NotAnObject) {
            consoleLog(QStringLiteral("WS JSON parse error: ") + decoded->error().message);
        }
        co_return;
    }
    co_await dispatchFromFrame(std::move(decoded->value()));
}

// Tries protobuf first and then reads the same bytes as JSON, so a JSON event sent in a binary
// frame is still delivered. If both fail, the frame is logged and dropped, and the connection
// stays open.
QCoro::Task<void> WsConnection::onBinaryFrame(QByteArray bytes) {
    binaryFrames_ += 1;
    consoleLog(QStringLiteral("[WS RECV] PROTOBUF binary frame | %1B | total=%2").arg(bytes.size()).arg(binaryFrames_));
    auto decoded = protocol::decodeEnvelopeToEvent(bytes);
    if (decoded.ok()) {
        co_await dispatchFromFrame(std::move(decoded.value()));
        co_return;
    }
    consoleLog(QStringLiteral("[WS RECV] Protobuf decode failed, trying JSON fallback: ") + decoded.error().message);
    auto fallback = protocol::decodeJsonEvent(bytes);  // strict UTF-8 inside the decoder
    if (!fallback.ok()) {
        consoleLog(QStringLiteral("[WS RECV] binary fallback also failed"));
        co_return;
    }
    co_await dispatchFromFrame(std::move(fallback.value()));
}

QCoro::Task<void> WsConnection::dispatchFromFrame(QVariantMap event) {
    // An exception must not leave this function: it would end drainInbound() with draining_ still
    // set, and no later frame would start a new drainer.
    try {
        co_await listener_.handleInboundEvent(std::move(event));
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("WS JSON parse error: ") + QString::fromUtf8(e.what()));
    }
}

// Drops the connection and keeps it down. The manual flag is set first, so that nothing triggered
// by the following steps can start or schedule a new attempt; connect() refuses until reset() is
// called.
void WsConnection::shutDown(WsDrop why) {
    manuallyDisconnected_ = true;
    lock_.invalidate();
    reconnectTimer_.cancel();
    connectionGeneration_ += 1;
    listener_.connectionDropped(why);
    clearConnectionState();
    closeChannel();
    setStatus(WsStatus::disconnected);
    setRtt(std::nullopt);
    setNode(std::nullopt);
}

// Lifts the block set by shutDown() and discards texts still waiting for authentication. It does
// not connect by itself.
void WsConnection::reset() {
    manuallyDisconnected_ = false;
    reconnectAttempts_ = 0;
    queuedSends_.clear();
    textFrames_ = 0;
    binaryFrames_ = 0;
}

void WsConnection::noteInboundActivity() {
    lastActivityMs_ = Clock::instance().nowMs();
    missedPongs_ = 0;
}

void WsConnection::notePong() {
    missedPongs_ = 0;
    // Only the first pong after a ping is measured: a ping at 5000 ms and a pong at 5080 ms give
    // 80 ms. Later pongs find no open ping and only reset the miss count.
    if (lastPingSentAt_) {
        const qint64 rtt = Clock::instance().nowMs() - *lastPingSentAt_;
        setRtt(rtt);
        ImLogger::instance().debug(kCat, QStringLiteral("pong received"), {{"rttMs", rtt}});
        lastPingSentAt_.reset();
    }
}

// Has to run before flushQueuedSends() if the queued texts are to leave in the negotiated format.
// The frame counters restart here, so the totals in the log count from the login.
void WsConnection::adoptAuthSuccess(const QVariant& nodeId, const QVariant& negotiatedProtocol) {
    setNode(nodeId.isNull() ? std::nullopt : std::optional<QString>(nodeId.toString()));
    adoptNegotiatedProtocol(negotiatedProtocol);
    textFrames_ = 0;
    binaryFrames_ = 0;
}

void WsConnection::markAuthenticated() {
    // Set before the signal, so a slot that calls send() writes directly instead of queueing.
    // Texts already queued wait for flushQueuedSends().
    authenticated_ = true;
    Q_EMIT authenticatedChanged(true);
}

void WsConnection::adoptNegotiatedProtocol(const QVariant& negotiated) {
    // Only the exact lower-case text selects protobuf; a null or any other answer falls back to
    // JSON.
    if (negotiated.toString() == QLatin1String("protobuf")) {
        protocol_ = WsProtocol::protobuf;
        consoleLog(QStringLiteral("[WS PROTO] ✅ 协议协商成功: PROTOBUF | 后续消息将使用二进制帧"));
    } else {
        protocol_ = WsProtocol::json;
        consoleLog(QStringLiteral("[WS PROTO] ⚠️ 协议协商结果: JSON | negotiatedProtocol=") +
                   (negotiated.isNull() ? QStringLiteral("null") : negotiated.toString()));
    }
}
}  // namespace qv

#include "ws_connection.moc"
