/*
 * Keeps the list of signed-in devices and turns it into display rows. Commands go out through the
 * DeviceSessionChannel without a direct result; what they bring about comes back as events to
 * onSessionEvent, which replaces the list or asks for it again. start() has to run first, since it
 * makes the subscription and sends the first request. The rows are worked out from the raw session
 * maps at each read, with the clock's time at that moment.
 */
#include "features/account/device_sessions_page_state.h"

#include <QDateTime>

#include "core/base/clock.h"
#include "core/sdk/payload_readers.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// A missing flag, the number 1 or the text "true" does not count, and the session is then listed
// among the other devices.
bool sessionIsCurrent(const QVariantMap& session) {
    const QVariant value = session.value(QStringLiteral("isCurrent"));
    return value.typeId() == QMetaType::Bool && value.toBool();  // exactly true
}

QString sessionPlatformText(const QVariant& platform) {
    return isNullValue(platform) ? QStringLiteral("unknown") : toStringOrEmpty(platform);
}

}  // namespace

void ConnectionDeviceSessions::send(QVariantMap command) { connection_.sendMap(command); }

QMetaObject::Connection ConnectionDeviceSessions::subscribe(QObject* context,
                                                            std::function<void(QVariantMap)> listener) {
    // Tying the connection to context makes Qt drop it when context is destroyed. The returned
    // handle lets the subscriber end it earlier.
    return QObject::connect(&connection_, &WsClient::sessionEvent, context,
                            [listener = std::move(listener)](const QVariantMap& e) { listener(e); });
}

DeviceSessionsPageState::DeviceSessionsPageState(std::shared_ptr<DeviceSessionChannel> sessions, Clock& clock,
                                                 QObject* parent)
    : QObject(parent), channel_(std::move(sessions)), clock_(clock) {}

void DeviceSessionsPageState::start() {
    if (subscription_) {
        // start() may run again. Without this the earlier subscription would stay, and each event
        // would be handled twice.
        disconnect(subscription_);
    }
    // The connection dies with this object, so events after the page has
    // gone reach nobody.
    subscription_ = channel_->subscribe(this, [this](QVariantMap event) { onSessionEvent(event); });
    requestActiveSessions();
}

void DeviceSessionsPageState::requestActiveSessions() {
    channel_->send({{QStringLiteral("type"), QStringLiteral("get_active_sessions")}});
}

void DeviceSessionsPageState::terminateSession(const QString& sessionId) {
    // Only sends the command. The row stays until session_terminated arrives and the list has been
    // fetched anew.
    channel_->send(
        {{QStringLiteral("type"), QStringLiteral("terminate_session")}, {QStringLiteral("sessionId"), sessionId}});
}

void DeviceSessionsPageState::terminateAllOtherSessions() {
    channel_->send({{QStringLiteral("type"), QStringLiteral("terminate_all_other_sessions")}});
}

void DeviceSessionsPageState::onSessionEvent(const QVariantMap& event) {
    const QString type = toStringOrEmpty(event.value(QStringLiteral("type")));
    if (type == QLatin1String("active_sessions_response")) {
        const QVariant data = event.value(QStringLiteral("data"));
        // Collected apart from sessions_, so that one entry that is not a map drops the whole
        // answer and leaves the shown list and the loading flag as they were. Null or absent data
        // counts as an empty list and does end the loading.
        QVariantList list;
        if (!isNullValue(data)) {
            if (data.typeId() != QMetaType::QVariantList) {
                return;  // not a list: the spinner stays
            }
            for (const QVariant& item : data.toList()) {
                if (item.typeId() != QMetaType::QVariantMap) {
                    return;
                }
                list.append(item);
            }
        }
        sessions_ = list;
        isLoading_ = false;
        Q_EMIT changed();
    } else if (type == QLatin1String("session_terminated") || type == QLatin1String("all_other_sessions_terminated")) {
        // The ended session is not removed here; the server is asked for the full list. sessions_
        // keeps its old rows until that answer comes.
        isLoading_ = true;
        Q_EMIT changed();
        requestActiveSessions();
    }
}

QVariantMap DeviceSessionsPageState::displayRow(const QVariantMap& session) const {
    const bool current = sessionIsCurrent(session);
    QString name = toStringOrEmpty(session.value(QStringLiteral("deviceName")));
    // Tests the raw value, not the converted text: only an absent or null name gets the
    // placeholder, while an empty name stays empty.
    if (isNullValue(session.value(QStringLiteral("deviceName")))) {
        name = QStringLiteral("Unknown Device");
    }
    QString second;
    // This device's line is a fixed text; its last activity and ip are not shown.
    if (current) {
        second = QStringLiteral("当前设备");
    } else {
        second = lastActiveText(session.value(QStringLiteral("lastActiveAt")), clock_.nowMs());
        const QVariant ip = session.value(QStringLiteral("ip"));
        if (!isNullValue(ip)) {
            second += QStringLiteral(" · ") + toStringOrEmpty(ip);
        }
    }
    return {{QStringLiteral("id"), toStringOrEmpty(session.value(QStringLiteral("id")))},
            {QStringLiteral("deviceName"), name},
            {QStringLiteral("platformLabel"), platformLabel(session.value(QStringLiteral("platform")))},
            {QStringLiteral("platformIcon"), platformIcon(session.value(QStringLiteral("platform")))},
            {QStringLiteral("secondLine"), second},
            {QStringLiteral("isCurrent"), current}};
}

QVariantList DeviceSessionsPageState::currentSessions() const {
    QVariantList rows;
    for (const QVariant& s : sessions_) {
        // The raw map is tested, not the row, and the server's order is kept. otherSessions() uses
        // the same test negated, so each session lands in exactly one of the two lists.
        if (sessionIsCurrent(s.toMap())) rows.append(displayRow(s.toMap()));
    }
    return rows;
}

QVariantList DeviceSessionsPageState::otherSessions() const {
    QVariantList rows;
    for (const QVariant& s : sessions_) {
        if (!sessionIsCurrent(s.toMap())) rows.append(displayRow(s.toMap()));
    }
    return rows;
}

bool DeviceSessionsPageState::showNoOtherDevices() const {
    // Asks for a row of this device too, so an empty answer from the server does not bring up the
    // notice.
    return !isLoading_ && otherSessions().isEmpty() && !currentSessions().isEmpty();
}

QString DeviceSessionsPageState::confirmTerminateText(const QString& deviceName) {
    return QStringLiteral("确定要终止 \"") + deviceName + QStringLiteral("\" 上的会话吗？该设备将被强制下线。");
}

QString DeviceSessionsPageState::platformLabel(const QVariant& platform) {
    // The match is case-sensitive. A platform not named below is shown as it came, so a null one
    // reads "unknown".
    const QString p = sessionPlatformText(platform);
    if (p == QLatin1String("ios")) return QStringLiteral("iOS");
    if (p == QLatin1String("android")) return QStringLiteral("Android");
    if (p == QLatin1String("macos")) return QStringLiteral("macOS");
    if (p == QLatin1String("windows")) return QStringLiteral("Windows");
    if (p == QLatin1String("linux")) return QStringLiteral("Linux");
    if (p == QLatin1String("web")) return QStringLiteral("Web");
    return p;
}

QString DeviceSessionsPageState::platformIcon(const QVariant& platform) {
    const QString p = sessionPlatformText(platform);
    if (p == QLatin1String("ios") || p == QLatin1String("android")) return QStringLiteral("phone");
    if (p == QLatin1String("macos") || p == QLatin1String("windows") || p == QLatin1String("linux")) {
        return QStringLiteral("desktop");
    }
    if (p == QLatin1String("web")) return QStringLiteral("globe");
    // Covers the null platform and names not listed above.
    return QStringLiteral("portrait");
}

QString DeviceSessionsPageState::lastActiveText(const QVariant& lastActiveAt, qint64 nowMs) {
    if (isNullValue(lastActiveAt)) {
        return QString();
    }
    const qint64 at = toIntOr(lastActiveAt, 0);
    // Both times are milliseconds since the epoch. The divisions drop the remainder: 7,500,000 ms
    // gives 125 minutes, 2 hours and 0 days, and so "2 小时前". A time ahead of the clock gives a
    // negative count and falls under the first case.
    const qint64 elapsed = nowMs - at;
    const qint64 minutes = elapsed / 60000;
    const qint64 hours = elapsed / 3600000;
    const qint64 days = elapsed / 86400000;
    // The order matters, since each test relies on the smaller units having been ruled out. 4
    // minutes 59 seconds still counts as 4 and reads as just online.
    if (minutes < 5) return QStringLiteral("刚刚在线");
    if (hours < 1) return QString::number(minutes) + QStringLiteral(" 分钟前");
    if (days < 1) return QString::number(hours) + QStringLiteral(" 小时前");
    if (days < 30) return QString::number(days) + QStringLiteral(" 天前");
    // From 30 full days on, the date in the local time zone is shown as month/day, without leading
    // zeros or the year, such as "3/7".
    const QDate date = QDateTime::fromMSecsSinceEpoch(at).toLocalTime().date();
    return QString::number(date.month()) + QLatin1Char('/') + QString::number(date.day());
}

}  // namespace qv
