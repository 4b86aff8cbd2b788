/*
 * Runs a throwaway dbus-daemon as a child process and answers screen-saver calls on it from this
 * object's own slots. start() launches the daemon, reads the address it prints, connects and then
 * registers the object and the service name; a client can use address() only after that. Incoming
 * calls update the public record of calls and active inhibitions, and their replies go out at once
 * or wait in held_ for answerHeld().
 */
#include "support/fake_screen_saver_bus.h"

#include <QUuid>
#include <utility>

#include "support/test_support.h"

namespace qv::test {
namespace {
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
}  // namespace

// Qt keeps D-Bus connections by name for the whole process, so a random suffix keeps two instances
// from sharing one.
FakeScreenSaverBus::FakeScreenSaverBus()
    : connectionName_(QStringLiteral("fake-screensaver-") + QUuid::createUuid().toString(QUuid::Id128)) {}

FakeScreenSaverBus::~FakeScreenSaverBus() {
    // Our handle and Qt's named entry go before the daemon is killed, so the connection is closed
    // from this side first.
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

bool FakeScreenSaverBus::start(QString* error, bool registerService) {
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return false;
    }
    const bool printed = waitUntil(
        [this] {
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
    // Without the service the bus is still up, which gives a client a bus where nobody owns the
    // screen-saver name.
    if (!registerService) return true;
    if (!bus_->registerObject(kScreenSaverPath, this, QDBusConnection::ExportAllSlots) ||
        !bus_->registerService(kScreenSaverService)) {
        *error = QStringLiteral("the screen-saver service could not be registered: ") + bus_->lastError().message();
        return false;
    }
    return true;
}

uint FakeScreenSaverBus::Inhibit(const QString& applicationName, const QString& reason) {
    const uint cookie = nextCookie_++;
    calls << QStringLiteral("Inhibit %1 %2").arg(applicationName, reason);
    active.insert(cookie, applicationName + QStringLiteral(": ") + reason);
    if (holdAnswers) {
        // A delayed reply makes Qt ignore the returned cookie; the stored reply carries it
        // instead, as a uint to match the slot's signature. The first call gets 7001 and is
        // already in active while its caller waits.
        setDelayedReply(true);
        held_.append(message().createReply(QVariant::fromValue(cookie)));
    }
    return cookie;
}

void FakeScreenSaverBus::UnInhibit(uint cookie) {
    calls << QStringLiteral("UnInhibit %1").arg(cookie);
    active.remove(cookie);
}

void FakeScreenSaverBus::answerHeld() {
    // The list is emptied before sending, so each reply goes out once; holdAnswers stays as it
    // was, and later calls may be held again.
    for (const QDBusMessage& reply : std::exchange(held_, {})) {
        bus_->send(reply);
    }
}

}  // namespace qv::test
