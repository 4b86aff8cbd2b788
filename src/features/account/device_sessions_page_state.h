#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include "im/api/hook_records.h"

namespace qv {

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
    struct Deps {
        std::function<void(QVariantMap command)> send;  // WsClient::sendMap of the process's client
        StreamSubscribe<QVariantMap> sessionEvents;     // its sessionEvent
        std::function<qint64()> nowMs;                  // the clock's
    };

    explicit DeviceSessionsPageState(QObject* parent = nullptr);
    DeviceSessionsPageState(Deps deps, QObject* parent = nullptr);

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

    Deps deps_;
    QMetaObject::Connection subscription_;
    QVariantList sessions_;
    bool isLoading_ = true;
};

}  // namespace qv
