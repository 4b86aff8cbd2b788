#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace qv {

class Clock;
class WsClient;

// The connection's side of the account's signed-in devices: the commands
// ({type, ...}) that ask for and end sessions, and the session events that
// answer them.
class DeviceSessionChannel {
public:
    virtual ~DeviceSessionChannel() = default;
    virtual void send(QVariantMap command) = 0;
    // listener hears each session event until context is destroyed or the
    // connection answered is disconnected.
    virtual QMetaObject::Connection subscribe(QObject* context, std::function<void(QVariantMap)> listener) = 0;
};

// Over a connection (the process's WsClient in the application).
class ConnectionDeviceSessions final : public DeviceSessionChannel {
public:
    explicit ConnectionDeviceSessions(WsClient& connection) : connection_(connection) {}
    void send(QVariantMap command) override;
    QMetaObject::Connection subscribe(QObject* context, std::function<void(QVariantMap)> listener) override;

private:
    WsClient& connection_;
};

// For the devices page shown where the application installed no services:
// nothing is sent and no event comes, so the page stays loading.
class NoDeviceSessionChannel final : public DeviceSessionChannel {
public:
    void send(QVariantMap) override {}
    QMetaObject::Connection subscribe(QObject*, std::function<void(QVariantMap)>) override { return {}; }
};

class WsClient;

// The device-sessions page's state: the account's sessions as the server
// lists them over the WebSocket, this device's apart from the others, and
// the commands that end one other session or all others. The list changes
// only with the server's next answer; nothing here times out.
class DeviceSessionsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY changed)
    Q_PROPERTY(QVariantList currentSessions READ currentSessions NOTIFY changed)
    Q_PROPERTY(QVariantList otherSessions READ otherSessions NOTIFY changed)
    Q_PROPERTY(bool showNoOtherDevices READ showNoOtherDevices NOTIFY changed)

public:
    // The commands go over sessions, its events come back; the "last
    // active" lines are read against clock.
    DeviceSessionsPageState(std::shared_ptr<DeviceSessionChannel> sessions, Clock& clock, QObject* parent = nullptr);

    bool isLoading() const { return isLoading_; }
    QVariantList sessions() const { return sessions_; }
    // Display rows: {id, deviceName, platformLabel, platformIcon, secondLine, isCurrent}.
    QVariantList currentSessions() const;
    QVariantList otherSessions() const;
    bool showNoOtherDevices() const;

    // Subscribes first, then asks, so the answer cannot be missed.
    Q_INVOKABLE void start();
    // After the user confirmed.
    Q_INVOKABLE void terminateSession(const QString& sessionId);
    Q_INVOKABLE void terminateAllOtherSessions();
    Q_INVOKABLE static QString confirmTerminateText(const QString& deviceName);

    void onSessionEvent(const QVariantMap& event);

Q_SIGNALS:
    void changed();

public:
    static QString platformLabel(const QVariant& platform);
    // "phone", "desktop", "globe" or "portrait".
    static QString platformIcon(const QVariant& platform);
    static QString lastActiveText(const QVariant& lastActiveAt, qint64 nowMs);

private:
    QVariantMap displayRow(const QVariantMap& session) const;
    void requestActiveSessions();

    std::shared_ptr<DeviceSessionChannel> channel_;
    Clock& clock_;
    QMetaObject::Connection subscription_;
    QVariantList sessions_;
    bool isLoading_ = true;
};

}  // namespace qv
