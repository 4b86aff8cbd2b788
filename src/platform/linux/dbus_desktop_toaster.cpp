#include "platform/linux/dbus_desktop_toaster.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <utility>

#include "platform/platform_error.h"

namespace qv::platform {
namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotifyInterface = QStringLiteral("org.freedesktop.Notifications");
// A toast stays in the service's map until it is closed; a bound keeps a
// long session from holding every payload it ever showed.
constexpr int kToasterMaxRemembered = 500;

struct QueuedToast {
    QString title;
    QString body;
    QString payload;
};

}  // namespace

// Receives the service's signals and answers and maps the service's toast
// ids back to the payloads they were shown with.
class DbusDesktopToaster::Listener : public QObject {
    Q_OBJECT
public:
    Registration registration;
    QHash<uint, QString> payloads;
    QList<uint> order;
    // Whether the body may carry markup is known once the service has told
    // its capabilities; toasts asked for before then wait for that answer.
    bool capabilitiesKnown = false;
    bool bodyMarkup = false;
    QList<QueuedToast> waiting;

    void remember(uint serviceId, const QString& payload) {
        payloads.insert(serviceId, payload);
        order.append(serviceId);
        while (order.size() > kToasterMaxRemembered) {
            payloads.remove(order.takeFirst());
        }
    }

    void askCapabilities() {
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("GetCapabilities")));
        auto* watcher = new QDBusPendingCallWatcher(pending, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QStringList> reply = *w;
            // Without an answer the body goes as plain text, which every
            // service shows as it is.
            bodyMarkup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
            capabilitiesKnown = true;
            const QList<QueuedToast> queued = std::exchange(waiting, {});
            for (const QueuedToast& toast : queued) {
                send(toast);
            }
        });
    }

    void send(const QueuedToast& toast) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("Notify"));
        // The body is plain text: a service that understands markup would
        // otherwise render tags that another user wrote.
        const QString body = bodyMarkup ? toast.body.toHtmlEscaped() : toast.body;
        call << QString::fromStdString(registration.appName) << uint(0) << QString() << toast.title << body
             << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << QVariantMap() << int(-1);
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
        auto* watcher = new QDBusPendingCallWatcher(pending, this);
        const QString payload = toast.payload;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, payload](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                if (registration.onShowFailed) {
                    registration.onShowFailed("notification refused: " + reply.error().message().toStdString());
                }
                return;
            }
            remember(reply.value(), payload);
        });
    }

public Q_SLOTS:
    void actionInvoked(uint serviceId, const QString& actionKey) {
        if (actionKey != QLatin1String("default") || !payloads.contains(serviceId)) {
            return;  // another program's toast, or another button
        }
        if (registration.onTap) {
            registration.onTap(payloads.value(serviceId).toStdString());
        }
    }
    void notificationClosed(uint serviceId, uint /*reason*/) {
        payloads.remove(serviceId);
        order.removeOne(serviceId);
    }
};

DbusDesktopToaster::DbusDesktopToaster() = default;
DbusDesktopToaster::~DbusDesktopToaster() = default;

void DbusDesktopToaster::initialize(const Registration& registration) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        throw PlatformError("no session bus: " + bus.lastError().message().toStdString());
    }
    // These two questions go to the bus itself, which answers at once; only
    // the notification service can be slow.
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(kNotifyService).value()) {
        // Activatable services start on the first call; ask whether one is.
        const QDBusReply<QStringList> activatable =
            names ? names->call(QStringLiteral("ListActivatableNames")) : QDBusReply<QStringList>();
        if (!activatable.isValid() || !activatable.value().contains(kNotifyService)) {
            throw PlatformError("no desktop notification service on the session bus");
        }
    }
    auto listener = std::make_unique<Listener>();
    listener->registration = registration;
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("ActionInvoked"), listener.get(),
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("NotificationClosed"), listener.get(),
                SLOT(notificationClosed(uint, uint)));
    listener->askCapabilities();
    listener_ = std::move(listener);
}

void DbusDesktopToaster::show(int /*id*/, const std::string& title, const std::string& body,
                              const std::string& payload) {
    if (!listener_) {
        throw PlatformError("desktop notifications were not initialised");
    }
    QueuedToast toast{QString::fromStdString(title), QString::fromStdString(body), QString::fromStdString(payload)};
    if (!listener_->capabilitiesKnown) {
        listener_->waiting.append(std::move(toast));
        return;
    }
    listener_->send(toast);
}

void DbusDesktopToaster::watchForFacility(std::function<void()> appeared) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !appeared) {
        return;  // no bus to watch: nothing can appear on it
    }
    auto* watcher = new QDBusServiceWatcher(kNotifyService, bus, QDBusServiceWatcher::WatchForRegistration);
    watcher_.reset(watcher);
    // Called once: the watcher goes with the first sign, later than the
    // signal that carries it.
    auto fire = [this, watcher, appeared] {
        if (watcher_.get() != watcher) return;
        watcher_.release()->deleteLater();
        appeared();
    };
    QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, watcher, fire);
    // The service may have taken its name between the failed initialise and
    // the watch; the bus answers this at once.
    QDBusConnectionInterface* names = bus.interface();
    if (names && names->isServiceRegistered(kNotifyService).value()) {
        QTimer::singleShot(0, watcher, fire);
    }
}

}  // namespace qv::platform

#include "dbus_desktop_toaster.moc"
