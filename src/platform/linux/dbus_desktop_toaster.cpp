#include "platform/linux/dbus_desktop_toaster.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/platform_error.h"

namespace qv::platform {
namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotifyInterface = QStringLiteral("org.freedesktop.Notifications");
// A toast stays in the service's map until it is closed; a bound keeps a
// long session from holding every payload it ever showed.
constexpr int kToasterMaxRemembered = 500;

}  // namespace

// Receives the service's signals and maps the service's toast ids back to
// the payloads they were shown with.
class DbusDesktopToaster::Listener : public QObject {
    Q_OBJECT
public:
    std::function<void(std::optional<std::string>)> onTap;
    QHash<uint, QString> payloads;
    QList<uint> order;

    void remember(uint serviceId, const QString& payload) {
        payloads.insert(serviceId, payload);
        order.append(serviceId);
        while (order.size() > kToasterMaxRemembered) {
            payloads.remove(order.takeFirst());
        }
    }

public Q_SLOTS:
    void actionInvoked(uint serviceId, const QString& actionKey) {
        if (actionKey != QLatin1String("default") || !payloads.contains(serviceId)) {
            return;  // another program's toast, or another button
        }
        if (onTap) {
            onTap(payloads.value(serviceId).toStdString());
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
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(kNotifyService).value()) {
        // Activatable services start on the first call; ask whether one is.
        const QDBusReply<QStringList> activatable = names ? names->call(QStringLiteral("ListActivatableNames"))
                                                          : QDBusReply<QStringList>();
        if (!activatable.isValid() || !activatable.value().contains(kNotifyService)) {
            throw PlatformError("no desktop notification service on the session bus");
        }
    }
    auto listener = std::make_unique<Listener>();
    listener->onTap = registration.onTap;
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("ActionInvoked"), listener.get(),
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("NotificationClosed"), listener.get(),
                SLOT(notificationClosed(uint, uint)));
    listener_ = std::move(listener);
    appName_ = registration.appName;
    const QDBusReply<QStringList> capabilities = bus.call(QDBusMessage::createMethodCall(
        kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("GetCapabilities")));
    bodyMarkup_ = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
}

void DbusDesktopToaster::show(int /*id*/, const std::string& title, const std::string& body,
                              const std::string& payload) {
    if (!listener_) {
        throw PlatformError("desktop notifications were not initialised");
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface,
                                                       QStringLiteral("Notify"));
    // The body is plain text: a service that understands markup would
    // otherwise render tags that another user wrote.
    QString plainBody = QString::fromStdString(body);
    if (bodyMarkup_) {
        plainBody = plainBody.toHtmlEscaped();
    }
    call << QString::fromStdString(appName_) << uint(0) << QString() << QString::fromStdString(title) << plainBody
         << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << QVariantMap() << int(-1);
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call);
    if (!reply.isValid()) {
        throw PlatformError("notification refused: " + reply.error().message().toStdString());
    }
    listener_->remember(reply.value(), QString::fromStdString(payload));
}

}  // namespace qv::platform

#include "dbus_desktop_toaster.moc"
