/*
 * Turns loosely typed moment maps into records and back. A table row goes through fromRow to
 * fromJson, which builds the nested media, likes and comments with their own fromJson; toJson
 * walks the lists the other way. Reading doesn't reject a moment for a missing or mistyped field:
 * the helpers below put an empty text, a fallback number, an absent optional or a shorter list in
 * its place. Comments are put in time order on reading only, and toJson writes them as they stand
 * in the record.
 */
#include "im/api/moment_cache_record.h"

#include <algorithm>

#include "core/sdk/payload_readers.h"
#include "data/db/moment_cache_dao.h"

namespace qv {

namespace {

QString text(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    // A nested list or map is not a text; reading it as one would give "".
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap) {
        return QString();
    }
    return toStringOrEmpty(v);
}

// Keeps "absent" apart from "empty". A value that passes the null check but is a list or map comes
// back from text() as a present, empty string, not as nullopt.
std::optional<QString> optionalText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    return text(map, key);
}

// The fallback is 0, so a comment that gets it for createdAt sorts ahead of those with positive
// times.
qint64 number(const QVariantMap& map, const char* key) { return toIntOr(map.value(QLatin1String(key)), 0); }

// Accepts a number or a numeric text: " 31.5 " gives 31.5, while "abc" fails to parse and gives
// nullopt. Failure isn't turned into 0, because 0 is a real latitude and longitude.
std::optional<double> coordinate(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// T needs a static fromJson taking a map. Elements that aren't maps are skipped and the rest keep
// their order: a list of map, 5, map gives two items. Any other value under the key, a QStringList
// included, gives an empty list.
template <typename T>
QList<T> items(const QVariantMap& map, const char* key) {
    QList<T> out;
    const QVariant v = map.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QVariantList) {
        return out;
    }
    for (const QVariant& item : v.toList()) {
        if (item.typeId() == QMetaType::QVariantMap) {
            out.append(T::fromJson(item.toMap()));
        }
    }
    return out;
}

// Each item becomes one nested QVariantMap inside a QVariantList, the two types items() checks for
// when reading back.
template <typename T>
QVariantList toList(const QList<T>& list) {
    QVariantList out;
    out.reserve(list.size());
    for (const T& item : list) {
        out.append(item.toJson());
    }
    return out;
}

// An absent value leaves the key out altogether; a present but empty text is still written.
void putOptional(QVariantMap& map, const char* key, const std::optional<QString>& value) {
    if (value) {
        map.insert(QLatin1String(key), *value);
    }
}

}  // namespace

MomentCacheLocation MomentCacheLocation::fromJson(const QVariantMap& map) {
    MomentCacheLocation l;
    l.name = text(map, "name");
    l.address = optionalText(map, "address");
    l.latitude = coordinate(map, "latitude");
    l.longitude = coordinate(map, "longitude");
    return l;
}

QVariantMap MomentCacheLocation::toJson() const {
    QVariantMap map{{QStringLiteral("name"), name}};
    putOptional(map, "address", address);
    // The coordinates are independent: a location with only one of them writes only that one.
    if (latitude) map.insert(QStringLiteral("latitude"), *latitude);
    if (longitude) map.insert(QStringLiteral("longitude"), *longitude);
    return map;
}

MomentCacheMedia MomentCacheMedia::fromJson(const QVariantMap& map) {
    MomentCacheMedia m;
    m.url = text(map, "url");
    m.type = text(map, "type");
    // The number is narrowed from 64 bits to int. It is only carried along: the media stay in the
    // order they arrived and aren't sorted by it.
    m.sortOrder = static_cast<int>(number(map, "sortOrder"));
    m.thumbnailUrl = optionalText(map, "thumbnailUrl");
    return m;
}

QVariantMap MomentCacheMedia::toJson() const {
    QVariantMap map{{QStringLiteral("url"), url}, {QStringLiteral("type"), type},
                    {QStringLiteral("sortOrder"), sortOrder}};
    putOptional(map, "thumbnailUrl", thumbnailUrl);
    return map;
}

MomentCacheLike MomentCacheLike::fromJson(const QVariantMap& map) {
    MomentCacheLike l;
    l.id = text(map, "id");
    l.userId = text(map, "userId");
    l.userDisplayName = text(map, "userDisplayName");
    l.createdAt = number(map, "createdAt");
    return l;
}

QVariantMap MomentCacheLike::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("userId"), userId},
            {QStringLiteral("userDisplayName"), userDisplayName},
            {QStringLiteral("createdAt"), createdAt}};
}

MomentCacheComment MomentCacheComment::fromJson(const QVariantMap& map) {
    MomentCacheComment c;
    c.id = text(map, "id");
    c.userId = text(map, "userId");
    c.userDisplayName = text(map, "userDisplayName");
    c.replyToUserId = optionalText(map, "replyToUserId");
    c.replyToUserDisplayName = optionalText(map, "replyToUserDisplayName");
    c.content = text(map, "content");
    c.createdAt = number(map, "createdAt");
    return c;
}

QVariantMap MomentCacheComment::toJson() const {
    QVariantMap map{{QStringLiteral("id"), id},
                    {QStringLiteral("userId"), userId},
                    {QStringLiteral("userDisplayName"), userDisplayName},
                    {QStringLiteral("content"), content},
                    {QStringLiteral("createdAt"), createdAt}};
    // Written as null when absent, as the strict comment writes them.
    map.insert(QStringLiteral("replyToUserId"), replyToUserId ? QVariant(*replyToUserId) : QVariant::fromValue(nullptr));
    map.insert(QStringLiteral("replyToUserDisplayName"),
               replyToUserDisplayName ? QVariant(*replyToUserDisplayName) : QVariant::fromValue(nullptr));
    return map;
}

MomentCacheRecord MomentCacheRecord::fromJson(const QVariantMap& moment) {
    MomentCacheRecord r;
    r.id = text(moment, "id");
    r.userId = text(moment, "userId");
    r.userAvatarUrl = text(moment, "userAvatarUrl");
    r.userDisplayName = text(moment, "userDisplayName");
    r.content = text(moment, "content");
    const QVariant location = moment.value(QStringLiteral("location"));
    // Anything but a map leaves the location as the new record had it.
    if (location.typeId() == QMetaType::QVariantMap) {
        r.location = MomentCacheLocation::fromJson(location.toMap());
    }
    const QString visibility = text(moment, "visibilityType");
    // A missing or empty visibility becomes PUBLIC; other texts are kept as they are, without a
    // check against known values.
    r.visibilityType = visibility.isEmpty() ? QStringLiteral("PUBLIC") : visibility;
    r.createdAt = number(moment, "createdAt");
    r.medias = items<MomentCacheMedia>(moment, "medias");
    r.likes = items<MomentCacheLike>(moment, "likes");
    r.comments = items<MomentCacheComment>(moment, "comments");
    // Oldest first. The sort is stable so that comments with equal times keep their incoming
    // order: times 5, 3, 3 become 3, 3, 5 with the two 3s not swapped.
    std::stable_sort(r.comments.begin(), r.comments.end(),
                     [](const MomentCacheComment& a, const MomentCacheComment& b) { return a.createdAt < b.createdAt; });
    return r;
}

// The DAO first gives the row the shape of a moment map, so rows and maps share the same defaults
// and comment order.
MomentCacheRecord MomentCacheRecord::fromRow(const QVariantMap& row) {
    return fromJson(MomentCacheDao::momentFromRow(row));
}

QVariantMap MomentCacheRecord::toJson() const {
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
    return map;
}

// After fromRow or fromJson, the map returned here carries the filled-in visibility and the sorted
// comments, and no longer holds list elements that weren't maps.
QVariantMap momentFromCacheRecord(const MomentCacheRecord& record) {
    // The record's map form has every text and list present and the
    // comments in order, which is what a moment read from it needs.
    return record.toJson();
}

}  // namespace qv
