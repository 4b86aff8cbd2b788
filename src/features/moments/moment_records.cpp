#include "features/moments/moment_records.h"

#include <algorithm>
#include <cmath>

#include "core/base/debug_console.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void wrongType(const char* key, const QVariant& v) {
    throw MomentReadError(std::string("moment field \"") + key + "\" has the type " +
                          (v.metaType().name() ? v.metaType().name() : "unknown"));
}

QString text(const QVariantMap& map, const char* key, const QString& fallback = QString()) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) return fallback;
    if (v.typeId() != QMetaType::QString) wrongType(key, v);
    return v.toString();
}

std::optional<QString> optionalText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) return std::nullopt;
    if (v.typeId() != QMetaType::QString) wrongType(key, v);
    return v.toString();
}

qint64 integer(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) return 0;
    if (!isNumber(v)) wrongType(key, v);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        return static_cast<qint64>(std::trunc(v.toDouble()));
    }
    return v.toLongLong();
}

std::optional<double> coordinate(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) return std::nullopt;
    if (!isNumber(v)) wrongType(key, v);
    return v.toDouble();
}

template <typename T>
QList<T> items(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    QList<T> out;
    if (isNullValue(v)) return out;
    if (v.typeId() != QMetaType::QVariantList) wrongType(key, v);
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QVariantMap) wrongType(key, item);
        out.append(T::fromJson(item.toMap()));
    }
    return out;
}

template <typename T>
QVariantList toList(const QList<T>& list) {
    QVariantList out;
    out.reserve(list.size());
    for (const T& item : list) out.append(item.toJson());
    return out;
}

QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant::fromValue(nullptr); }

// The cache's readers: every value read as a text, numbers also parsed
// from texts, anything else empty or 0.
namespace cached {

QString text(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    // A nested list or map is not a text; reading it as one would give "".
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap) {
        return QString();
    }
    return toStringOrEmpty(v);
}

std::optional<QString> optionalText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    return text(map, key);
}

qint64 number(const QVariantMap& map, const char* key) { return toIntOr(map.value(QLatin1String(key)), 0); }

std::optional<double> coordinate(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

template <typename T>
QList<T> items(const QVariantMap& map, const char* key) {
    QList<T> out;
    const QVariant v = map.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QVariantList) {
        return out;
    }
    for (const QVariant& item : v.toList()) {
        if (item.typeId() == QMetaType::QVariantMap) {
            out.append(T::fromCache(item.toMap()));
        }
    }
    return out;
}

}  // namespace cached

}  // namespace

MomentLocation MomentLocation::fromJson(const QVariantMap& map) {
    MomentLocation l;
    l.name = text(map, "name");
    l.address = optionalText(map, "address");
    l.latitude = coordinate(map, "latitude");
    l.longitude = coordinate(map, "longitude");
    return l;
}

MomentLocation MomentLocation::fromCache(const QVariantMap& map) {
    MomentLocation l;
    l.name = cached::text(map, "name");
    l.address = cached::optionalText(map, "address");
    l.latitude = cached::coordinate(map, "latitude");
    l.longitude = cached::coordinate(map, "longitude");
    return l;
}

QVariantMap MomentLocation::toJson() const {
    QVariantMap map{{QStringLiteral("name"), name}};
    if (address) map.insert(QStringLiteral("address"), *address);
    if (latitude) map.insert(QStringLiteral("latitude"), *latitude);
    if (longitude) map.insert(QStringLiteral("longitude"), *longitude);
    return map;
}

MomentMedia MomentMedia::fromJson(const QVariantMap& map) {
    MomentMedia m;
    m.url = text(map, "url");
    m.type = text(map, "type", QStringLiteral("IMAGE"));
    m.sortOrder = static_cast<int>(integer(map, "sortOrder"));
    m.thumbnailUrl = optionalText(map, "thumbnailUrl");
    return m;
}

MomentMedia MomentMedia::fromCache(const QVariantMap& map) {
    MomentMedia m;
    m.url = cached::text(map, "url");
    m.type = cached::text(map, "type");
    m.sortOrder = static_cast<int>(cached::number(map, "sortOrder"));
    m.thumbnailUrl = cached::optionalText(map, "thumbnailUrl");
    return m;
}

QVariantMap MomentMedia::toJson() const {
    QVariantMap map{{QStringLiteral("url"), url}, {QStringLiteral("type"), type}, {QStringLiteral("sortOrder"), sortOrder}};
    if (thumbnailUrl) map.insert(QStringLiteral("thumbnailUrl"), *thumbnailUrl);
    return map;
}

MomentLike MomentLike::fromJson(const QVariantMap& map) {
    return {text(map, "id"), text(map, "userId"), text(map, "userDisplayName"), integer(map, "createdAt")};
}

MomentLike MomentLike::fromCache(const QVariantMap& map) {
    return {cached::text(map, "id"), cached::text(map, "userId"), cached::text(map, "userDisplayName"),
            cached::number(map, "createdAt")};
}

QVariantMap MomentLike::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("userId"), userId},
            {QStringLiteral("userDisplayName"), userDisplayName},
            {QStringLiteral("createdAt"), createdAt}};
}

MomentComment MomentComment::fromJson(const QVariantMap& map) {
    MomentComment c;
    c.id = text(map, "id");
    c.userId = text(map, "userId");
    c.userDisplayName = text(map, "userDisplayName");
    c.replyToUserId = optionalText(map, "replyToUserId");
    c.replyToUserDisplayName = optionalText(map, "replyToUserDisplayName");
    c.content = text(map, "content");
    c.createdAt = integer(map, "createdAt");
    return c;
}

MomentComment MomentComment::fromCache(const QVariantMap& map) {
    MomentComment c;
    c.id = cached::text(map, "id");
    c.userId = cached::text(map, "userId");
    c.userDisplayName = cached::text(map, "userDisplayName");
    c.replyToUserId = cached::optionalText(map, "replyToUserId");
    c.replyToUserDisplayName = cached::optionalText(map, "replyToUserDisplayName");
    c.content = cached::text(map, "content");
    c.createdAt = cached::number(map, "createdAt");
    return c;
}

QVariantMap MomentComment::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("userId"), userId},
            {QStringLiteral("userDisplayName"), userDisplayName},
            {QStringLiteral("replyToUserId"), orNull(replyToUserId)},
            {QStringLiteral("replyToUserDisplayName"), orNull(replyToUserDisplayName)},
            {QStringLiteral("content"), content},
            {QStringLiteral("createdAt"), createdAt}};
}

Moment Moment::fromJson(const QVariantMap& map) {
    Moment m;
    m.id = text(map, "id");
    m.userId = text(map, "userId");
    m.userAvatarUrl = text(map, "userAvatarUrl");
    m.userDisplayName = text(map, "userDisplayName");
    m.content = text(map, "content");
    const QVariant location = map.value(QStringLiteral("location"));
    if (!isNullValue(location)) {
        if (location.typeId() != QMetaType::QVariantMap) wrongType("location", location);
        m.location = MomentLocation::fromJson(location.toMap());
    }
    m.visibilityType = text(map, "visibilityType", QStringLiteral("PUBLIC"));
    m.createdAt = integer(map, "createdAt");
    m.medias = items<MomentMedia>(map, "medias");
    m.likes = items<MomentLike>(map, "likes");
    m.comments = items<MomentComment>(map, "comments");
    std::stable_sort(m.comments.begin(), m.comments.end(),
                     [](const MomentComment& a, const MomentComment& b) { return a.createdAt < b.createdAt; });
    return m;
}

Moment Moment::fromCache(const QVariantMap& map) {
    Moment m;
    m.id = cached::text(map, "id");
    m.userId = cached::text(map, "userId");
    m.userAvatarUrl = cached::text(map, "userAvatarUrl");
    m.userDisplayName = cached::text(map, "userDisplayName");
    m.content = cached::text(map, "content");
    const QVariant location = map.value(QStringLiteral("location"));
    if (location.typeId() == QMetaType::QVariantMap) {
        m.location = MomentLocation::fromCache(location.toMap());
    }
    const QString visibility = cached::text(map, "visibilityType");
    m.visibilityType = visibility.isEmpty() ? QStringLiteral("PUBLIC") : visibility;
    m.createdAt = cached::number(map, "createdAt");
    m.medias = cached::items<MomentMedia>(map, "medias");
    m.likes = cached::items<MomentLike>(map, "likes");
    m.comments = cached::items<MomentComment>(map, "comments");
    std::stable_sort(m.comments.begin(), m.comments.end(),
                     [](const MomentComment& a, const MomentComment& b) { return a.createdAt < b.createdAt; });
    return m;
}

QVariantMap Moment::toJson() const {
    QVariantMap map{{QStringLiteral("id"), id},
                    {QStringLiteral("userId"), userId},
                    {QStringLiteral("userAvatarUrl"), userAvatarUrl},
                    {QStringLiteral("userDisplayName"), userDisplayName},
                    {QStringLiteral("content"), content},
                    {QStringLiteral("visibilityType"), visibilityType},
                    {QStringLiteral("createdAt"), createdAt},
                    {QStringLiteral("medias"), toList(medias)},
                    {QStringLiteral("likes"), toList(likes)},
                    {QStringLiteral("comments"), toList(comments)}};
    if (location) map.insert(QStringLiteral("location"), location->toJson());
    return map;
}

QVariantMap Moment::toCacheJson() const {
    QVariantMap map = toJson();
    map.remove(QStringLiteral("location"));
    return map;
}

QList<Moment> Moment::listFromJson(const QVariant& value) {
    QVariant v = value;
    if (v.typeId() == QMetaType::QVariantMap && v.toMap().contains(QStringLiteral("data"))) {
        v = v.toMap().value(QStringLiteral("data"));
    }
    QList<Moment> out;
    if (v.typeId() != QMetaType::QVariantList) return out;
    const QVariantList items = v.toList();
    int refused = 0;
    QString lastError;
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QVariantMap) continue;
        // One post with a field of the wrong type costs that post, not the
        // posts beside it.
        try {
            out.append(Moment::fromJson(item.toMap()));
        } catch (const MomentReadError& e) {
            ++refused;
            lastError = QString::fromUtf8(e.what());
            const QVariant id = item.toMap().value(QStringLiteral("id"));
            debugConsolePrint(QStringLiteral("[MomentRecords] post skipped, id=%1: %2")
                                  .arg(id.typeId() == QMetaType::QString || isNumber(id) ? id.toString()
                                                                                         : QStringLiteral("?"),
                                       lastError));
        }
    }
    // Nothing readable on a page that had posts: the page is unreadable,
    // which the caller says, rather than an empty feed.
    if (refused > 0 && out.isEmpty()) {
        throw MomentReadError("no post of the page could be read (" + lastError.toStdString() + ")");
    }
    return out;
}

MomentPage MomentPage::fromResponse(const QVariant& body, int pageSize) {
    MomentPage page;
    if (body.typeId() == QMetaType::QVariantMap) {
        const QVariant data = body.toMap().value(QStringLiteral("data"));
        if (data.typeId() == QMetaType::QVariantMap) {
            const QVariantMap d = data.toMap();
            const QVariant moments = d.value(QStringLiteral("moments"));
            if (!isNullValue(moments) && moments.typeId() != QMetaType::QVariantList) wrongType("moments", moments);
            page.moments = Moment::listFromJson(moments);
            const QVariant more = d.value(QStringLiteral("hasMore"));
            if (!isNullValue(more) && more.typeId() != QMetaType::Bool) wrongType("hasMore", more);
            page.hasMore = more.typeId() == QMetaType::Bool && more.toBool();
            return page;
        }
    }
    page.moments = Moment::listFromJson(body);
    page.hasMore = page.moments.size() >= pageSize;
    return page;
}

Moment toCacheRecord(const Moment& moment) { return Moment::fromCache(moment.toJson()); }

}  // namespace qv
