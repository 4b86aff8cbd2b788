#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace qv::test {

// A private session bus (its own dbus-daemon) with a small screen-saver
// service on it that records the inhibitions it is asked for. Point a client
// at it through address().
class FakeScreenSaverBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    FakeScreenSaverBus();
    ~FakeScreenSaverBus() override;

    // Starts the bus and, unless told otherwise, takes the service's name.
    bool start(QString* error, bool registerService = true);
    QString address() const { return address_; }

    // Inhibitions in force: cookie to "application: reason".
    QMap<uint, QString> active;
    QStringList calls;  // "Inhibit app reason", "UnInhibit cookie", in order
    // While true, Inhibit calls are held unanswered until answerHeld().
    bool holdAnswers = false;
    void answerHeld();

public Q_SLOTS:
    uint Inhibit(const QString& applicationName, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QProcess daemon_;
    QString address_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    uint nextCookie_ = 7001;
    QList<QDBusMessage> held_;
};

}  // namespace qv::test
