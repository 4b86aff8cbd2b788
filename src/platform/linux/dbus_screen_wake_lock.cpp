#include "platform/linux/dbus_screen_wake_lock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <optional>
#include <utility>

namespace qv::platform {
namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// The session bus, or nothing when this process has none (no application
// object yet, or no bus to reach).
std::optional<QDBusConnection> screenSaverBus() {
    if (!QCoreApplication::instance()) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    return bus;
}

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, method);
}

}  // namespace

// The answers of the service arrive on this object's thread; watchers are its
// children, so none answers into a lock that is gone.
class DbusScreenWakeLock::State : public QObject {
public:
    QString appName;
    bool wanted = false;
    bool asking = false;  // an Inhibit call is on its way
    std::optional<uint> cookie;

    void inhibit(const QString& reason) {
        const std::optional<QDBusConnection> bus = screenSaverBus();
        if (!bus) return;
        QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
        call << appName << reason;
        asking = true;
        auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            asking = false;
            const QDBusPendingReply<uint> reply = *w;
            // Refused, or no such service: the screen keeps its own settings.
            if (reply.isError()) return;
            if (wanted) {
                cookie = reply.value();
            } else {
                // Released while the service was still answering.
                uninhibit(reply.value());
            }
        });
    }

    static void uninhibit(uint held) {
        const std::optional<QDBusConnection> bus = screenSaverBus();
        if (!bus) return;
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        call << held;
        // Nothing waits for the answer: there is nothing left to do with it.
        call.setAutoStartService(false);
        bus->send(call);
    }
};

DbusScreenWakeLock::DbusScreenWakeLock(std::string appName) : state_(std::make_unique<State>()) {
    state_->appName = QString::fromStdString(appName);
}

DbusScreenWakeLock::~DbusScreenWakeLock() {
    // A cookie still on its way is let go by the service when this process's
    // connection closes.
    if (state_->cookie) State::uninhibit(*state_->cookie);
}

void DbusScreenWakeLock::hold(const std::string& reason) {
    state_->wanted = true;
    if (state_->cookie || state_->asking) return;
    state_->inhibit(QString::fromStdString(reason));
}

void DbusScreenWakeLock::release() {
    state_->wanted = false;
    if (const std::optional<uint> held = std::exchange(state_->cookie, std::nullopt)) State::uninhibit(*held);
}

bool DbusScreenWakeLock::held() const { return state_->wanted; }

bool DbusScreenWakeLock::inhibited() const { return state_->cookie.has_value(); }

}  // namespace qv::platform
