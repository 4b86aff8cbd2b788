#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace qv::test {

// A private session bus (its own dbus-daemon) with a small desktop
// notification service on it that records what it is asked to show and can
// play a click on a toast. Point a client at it through address().
class FakeNotificationBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Toast {
        uint id = 0;
        QString appName;
        QString title;
        QString body;
        QStringList actions;
    };

    FakeNotificationBus();
    ~FakeNotificationBus() override;

    // Starts the bus and, unless told otherwise, takes the service's name on
    // it.
    bool start(QString* error, bool withService = true);
    // The service comes to a bus started without it.
    bool takeServiceName(QString* error);
    QString address() const { return address_; }

    QList<Toast> toasts;
    int capabilityQueries = 0;
    // While true, Notify calls are held unanswered until answerHeld().
    bool holdAnswers = false;
    void answerHeld();

    // The service's "default" action of the toast: the desktop's click.
    void click(uint id);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QProcess daemon_;
    QString address_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    uint nextId_ = 1;
    QList<QDBusMessage> held_;
};

}  // namespace qv::test
