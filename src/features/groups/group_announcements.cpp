/*
 * Turns a group's stored announcement text into a list, a preview and time labels, keeping no
 * state. The list and the preview both accept a JSON array or plain text, but they judge it
 * differently: parseAnnouncements looks at every element, announcementPreviewText at the first
 * alone. Time labels compare calendar days, not elapsed hours.
 */
#include "features/groups/group_announcements.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace qv {

namespace {

QVariantList announcementsLegacy(const QString& stored) {
    // The zero time makes formatAnnouncementTime return an empty label for such an entry.
    return {QVariantMap{{"id", "legacy"}, {"content", stored}, {"publishedAt", 0}}};
}

}  // namespace

QVariantList parseAnnouncements(const QString& stored) {
    if (stored.isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    // Valid JSON that is not an array, such as {"a":1}, is also kept as plain text.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return announcementsLegacy(stored);
    QVariantList out;
    for (const QJsonValue v : doc.array()) {
        // One element that is not an object turns the whole text into a single entry:
        // [{"content":"a"}, 5] is shown as written, while the preview gives "a".
        if (!v.isObject()) return announcementsLegacy(stored);
        out.append(v.toObject().toVariantMap());
    }
    return out;
}

QString announcementPreviewText(const QVariantMap& conversation) {
    const QVariant raw = conversation.value(QStringLiteral("announcement"));
    const QString stored = raw.typeId() == QMetaType::QString ? raw.toString() : QString();
    if (stored.isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return stored;
    const QJsonArray list = doc.array();
    if (list.isEmpty()) return {};
    if (!list.first().isObject()) return stored;
    const QJsonObject first = list.first().toObject();
    if (!first.contains(QLatin1String("content"))) return {};
    const QJsonValue content = first.value(QLatin1String("content"));
    // Content of another type falls back to the whole stored text, whereas a missing content gives
    // an empty preview.
    return content.isString() ? content.toString() : stored;
}

QString formatAnnouncementTime(const QVariant& publishedAt, const QDateTime& now) {
    if (!publishedAt.isValid() || publishedAt.typeId() == QMetaType::Bool ||
        publishedAt.typeId() == QMetaType::QString) {
        return {};
    }
    bool ok = false;
    const double raw = publishedAt.toDouble(&ok);
    // Casting NaN or infinity to an integer is undefined, so they must be stopped here.
    if (!ok || !std::isfinite(raw)) return {};
    const qint64 ms = static_cast<qint64>(std::trunc(raw));
    if (ms <= 0) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, now.timeZone());
    const QDate day = at.date();
    const QDate today = now.date();
    const QString hm = at.toString(QStringLiteral("HH:mm"));
    if (day == today) return QStringLiteral("今天 ") + hm;
    // Tested before the year, so 31 December seen on 1 January still reads as yesterday.
    if (day == today.addDays(-1)) return QStringLiteral("昨天 ") + hm;
    if (day.year() == today.year()) return QStringLiteral("%1月%2日 %3").arg(day.month()).arg(day.day()).arg(hm);
    return QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
}

}  // namespace qv
