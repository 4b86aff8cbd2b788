/*
 * Starts a dbus-daemon as a child process, reads the address it prints, connects to it and exports
 * this object there as the notification service. Client calls then arrive as slot calls, which
 * need the event loop of this object's thread to run, and toasts gather in a list the test reads.
 * Signals and held replies go out over the same connection, so start() must have succeeded before
 * a name is taken or a click is played.
 */
#include "support/fake_notification_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>
#include <utility>

#include "support/test_support.h"

namespace qv::test {
namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

// QtDBus keeps connections by name for the whole process; the random part stops two fakes from
// sharing one connection and thus one bus.
FakeNotificationBus::FakeNotificationBus()
    : connectionName_(QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::Id128)) {}

// The connection is given up before its daemon is killed: first the handle held here, then the one
// QtDBus keeps under the name. This also ends a daemon left running by a start() that failed
// halfway.
FakeNotificationBus::~FakeNotificationBus() {
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

bool FakeNotificationBus::start(QString* error, bool withService) {
    // With --nofork the daemon stays the process QProcess started, so kill() reaches it;
    // --print-address=1 puts the address on standard output.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return false;
    }
    const bool printed = waitUntil(
        [this] {
            // Waits in short steps until a whole line is there, so a half-written address is never
            // used.
            if (!daemon_.canReadLine()) daemon_.waitForReadyRead(20);
            return daemon_.canReadLine();
        },
        10000);
    if (!printed) {
        *error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName_));
    if (!bus_->isConnected()) {
        *error = QStringLiteral("no connection to the private bus: ") + bus_->lastError().message();
        return false;
    }
    return !withService || takeServiceName(error);
}

bool FakeNotificationBus::takeServiceName(QString* error) {
    // The object comes first, so a client that sees the name appear already finds something to
    // call. If that fails, the name isn't requested. Only slots are exported, which keeps click()
    // and answerHeld() off the bus.
    if (!bus_->registerObject(kPath, this, QDBusConnection::ExportAllSlots) || !bus_->registerService(kService)) {
        *error = QStringLiteral("the notification service could not be registered: ") + bus_->lastError().message();
        return false;
    }
    return true;
}

QStringList FakeNotificationBus::GetCapabilities() {
    ++capabilityQueries;
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

uint FakeNotificationBus::Notify(const QString& appName, uint /*replacesId*/, const QString& /*icon*/,
                                 const QString& summary, const QString& body, const QStringList& actions,
                                 const QVariantMap& /*hints*/, int /*timeout*/) {
    // Ids run 1, 2, 3 and so on; a request to replace a toast also gets a new id and its own
    // entry.
    const uint id = nextId_++;
    toasts.append({id, appName, summary, body, actions});
    if (holdAnswers) {
        // Makes QtDBus ignore the value returned below; the stored reply carries the same id as a
        // uint. The toast is already recorded by then.
        setDelayedReply(true);
        held_.append(message().createReply(QVariant::fromValue(id)));
    }
    return id;
}

void FakeNotificationBus::answerHeld() {
    // The list is emptied before sending, so each reply goes out once. holdAnswers stays as it
    // was, and later calls are still held while it is true.
    for (const QDBusMessage& reply : std::exchange(held_, {})) {
        bus_->send(reply);
    }
}

void FakeNotificationBus::CloseNotification(uint id) {
    QDBusMessage closed = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
    // The cast keeps the second argument unsigned on the wire; a plain 3 would be sent as a signed
    // integer. The toast stays in toasts.
    closed << id << uint(3);
    bus_->send(closed);
}

// QtDBus sends the reference parameters as further results after the returned name, so the client
// receives four strings.
QString FakeNotificationBus::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

void FakeNotificationBus::click(uint id) {
    QDBusMessage invoked = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    invoked << id << QStringLiteral("default");
    bus_->send(invoked);
}

}  // namespace qv::test
