/*
 * Turns server replies and cached maps into post records, and records back into maps. The strict
 * readers refuse a field of the wrong type with a MomentReadError; the ones in namespace cached
 * put an empty value or 0 in its place. A reply goes through pageOf, which finds the list, then
 * postsOf and readPosts, which reads post by post with readMoment and catches the error of a
 * single one. Templates do this for QVariant and QJsonValue alike and rely on the overloads of
 * kindOf, field, mapOf and listOf to hide the difference. readBody starts from raw bytes and turns
 * the errors that still come through into a failure text.
 */
#include "features/moments/moment_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "core/base/debug_console.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

// The strict reads are written once over two trees: the variant maps that
// the cache hooks and older callers hand in, and the JSON objects of a
// reply body read directly, which skips building a variant tree of a big
// page only to read it once.
enum class Kind { null, text, number, boolean, list, map, other };

Kind kindOf(const QVariant& v) {
    // Asked before the switch, where a variant holding nullptr has a type id of its own and would
    // end up as other.
    if (isNullValue(v)) return Kind::null;
    switch (v.typeId()) {
        case QMetaType::QString:
            return Kind::text;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return Kind::number;
        case QMetaType::Bool:
            return Kind::boolean;
        case QMetaType::QVariantList:
            return Kind::list;
        case QMetaType::QVariantMap:
            return Kind::map;
        default:
            // Types that JSON does not produce, such as QByteArray or QStringList, land here, and
            // the strict reads refuse them.
            return Kind::other;
    }
}

// A missing key gives an Undefined value, which falls to the default together with Null, so an
// absent field and an explicit null read alike.
Kind kindOf(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return Kind::text;
        case QJsonValue::Double:
            return Kind::number;
        case QJsonValue::Bool:
            return Kind::boolean;
        case QJsonValue::Array:
            return Kind::list;
        case QJsonValue::Object:
            return Kind::map;
        default:
            return Kind::null;
    }
}

bool isNumber(const QVariant& v) { return kindOf(v) == Kind::number; }
// Indexed, since a JSON array's iterator gives references that convert
// to a value only by a temporary.
template <typename List>
using ElementOf = std::conditional_t<std::is_same_v<List, QJsonArray>, QJsonValue, QVariant>;

// For a missing key both overloads return an empty value instead of failing; the readers then see
// Kind::null.
QVariant field(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)); }
QJsonValue field(const QJsonObject& map, const char* key) { return map.value(QLatin1String(key)); }

// The error names the type as the variant tree of the same JSON would.
const char* typeName(const QVariant& v) { return v.metaType().name() ? v.metaType().name() : "unknown"; }
const char* typeName(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return "QString";
        case QJsonValue::Bool:
            return "bool";
        case QJsonValue::Array:
            return "QVariantList";
        case QJsonValue::Object:
            return "QVariantMap";
        case QJsonValue::Double:
            // The variant of a whole number is a qlonglong and that of a fraction a double, so the
            // name depends on the value.
            return v.toVariant().metaType().name();
        default:
            return "unknown";
    }
}

// Cuts towards zero: 3.9 gives 3 and -3.9 gives -3. toLongLong() on a double would round 3.9 to 4,
// hence the branch.
qint64 wholeOf(const QVariant& v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        return static_cast<qint64>(std::trunc(v.toDouble()));
    }
    return v.toLongLong();
}

qint64 wholeOf(const QJsonValue& v) {
    // A whole number keeps all its digits; only a fraction goes through
    // the double.
    constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
    // toInteger returns the given default for a fraction, so the smallest qint64 serves as the
    // mark. 9007199254740993 comes back exact here, where a double would make it ...992; 2.75 goes
    // on to be cut to 2. The smallest value itself also takes the second path, and a double holds
    // it exactly.
    const qint64 whole = v.toInteger(kNotWhole);
    return whole != kNotWhole ? whole : static_cast<qint64>(std::trunc(v.toDouble()));
}

QVariantMap mapOf(const QVariant& v) { return v.toMap(); }
QJsonObject mapOf(const QJsonValue& v) { return v.toObject(); }
QVariantList listOf(const QVariant& v) { return v.toList(); }
QJsonArray listOf(const QJsonValue& v) { return v.toArray(); }

// Does not return, so the callers can go on as if the type were right. A text in createdAt gives:
// moment field "createdAt" has the type QString.
template <typename Value>
[[noreturn]] void wrongType(const char* key, const Value& v) {
    throw MomentReadError(std::string("moment field \"") + key + "\" has the type " + typeName(v));
}

// The fallback stands in for a missing or null field. A JSON "" is a text and stays empty, and a
// number is refused rather than converted.
template <typename Map>
QString text(const Map& map, const char* key, const QString& fallback = QString()) {
    const auto v = field(map, key);
    const Kind kind = kindOf(v);
    if (kind == Kind::null) return fallback;
    if (kind != Kind::text) wrongType(key, v);
    return v.toString();
}

// Keeps "not given" apart from "given but empty", which text() cannot tell.
template <typename Map>
std::optional<QString> optionalText(const Map& map, const char* key) {
    const auto v = field(map, key);
    const Kind kind = kindOf(v);
    if (kind == Kind::null) return std::nullopt;
    if (kind != Kind::text) wrongType(key, v);
    return v.toString();
}

// Missing or null reads as 0, and a fraction loses its decimals in wholeOf.
template <typename Map>
qint64 integer(const Map& map, const char* key) {
    const auto v = field(map, key);
    const Kind kind = kindOf(v);
    if (kind == Kind::null) return 0;
    if (kind != Kind::number) wrongType(key, v);
    return wholeOf(v);
}

// Takes numbers only; a coordinate written as a text is refused here, while the cached reader
// parses it.
template <typename Map>
std::optional<double> coordinate(const Map& map, const char* key) {
    const auto v = field(map, key);
    const Kind kind = kindOf(v);
    if (kind == Kind::null) return std::nullopt;
    if (kind != Kind::number) wrongType(key, v);
    return v.toDouble();
}

// Reads a list with one reader function per element. T is named by the caller, and read has to
// take the same kind of map as the outer one, which is why callers pass &readMedia<Map>.
template <typename T, typename Map>
QList<T> items(const Map& map, const char* key, T (*read)(const std::remove_cvref_t<Map>&)) {
    const auto v = field(map, key);
    QList<T> out;
    const Kind kind = kindOf(v);
    if (kind == Kind::null) return out;
    if (kind != Kind::list) wrongType(key, v);
    const auto list = listOf(v);  // QVariantList or QJsonArray
    out.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ElementOf<std::remove_cvref_t<decltype(list)>> item = list.at(i);
        // Stricter than readPosts: an element that is not a map, null included, refuses the whole
        // post, with the list's key in the error.
        if (kindOf(item) != Kind::map) wrongType(key, item);
        out.append(read(mapOf(item)));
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

// Writes an explicit null, so a comment's map has the same keys whether or not it is a reply. The
// maps of places and media leave an absent value out instead.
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
    // This is the text() of namespace cached, which hides the strict one outside. A list or map
    // therefore gives an empty text here, not an absent one.
    return text(map, key);
}

qint64 number(const QVariantMap& map, const char* key) { return toIntOr(map.value(QLatin1String(key)), 0); }

// A text is parsed as a number, so "31.2" gives 31.2, and "north" gives no coordinate rather than
// 0.
std::optional<double> coordinate(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Drops elements that are not maps and keeps the rest, where the strict items() would throw. T has
// to offer a static fromCache.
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

// Latitude and longitude are read independently, so a place may hold one without the other.
template <typename Map>
MomentLocation readLocation(const Map& map) {
    MomentLocation l;
    l.name = text(map, "name");
    l.address = optionalText(map, "address");
    l.latitude = coordinate(map, "latitude");
    l.longitude = coordinate(map, "longitude");
    return l;
}

template <typename Map>
MomentMedia readMedia(const Map& map) {
    MomentMedia m;
    m.url = text(map, "url");
    m.type = text(map, "type", QStringLiteral("IMAGE"));
    // Stored but not sorted by: the media stay in the order of the list they came in.
    m.sortOrder = static_cast<int>(integer(map, "sortOrder"));
    m.thumbnailUrl = optionalText(map, "thumbnailUrl");
    return m;
}

template <typename Map>
MomentLike readLike(const Map& map) {
    // The braces fill the members by position, so this order has to follow the declaration of
    // MomentLike.
    return {text(map, "id"), text(map, "userId"), text(map, "userDisplayName"), integer(map, "createdAt")};
}

template <typename Map>
MomentComment readComment(const Map& map) {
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

// An error anywhere inside, even in one comment, leaves through this function and costs the whole
// post; readPosts catches it.
template <typename Map>
Moment readMoment(const Map& map) {
    Moment m;
    m.id = text(map, "id");
    m.userId = text(map, "userId");
    m.userAvatarUrl = text(map, "userAvatarUrl");
    m.userDisplayName = text(map, "userDisplayName");
    m.content = text(map, "content");
    const auto location = field(map, "location");
    const Kind locationKind = kindOf(location);
    // A missing or null place leaves location unset. An empty map still gives a place, with an
    // empty name.
    if (locationKind != Kind::null) {
        if (locationKind != Kind::map) wrongType("location", location);
        m.location = readLocation(mapOf(location));
    }
    m.visibilityType = text(map, "visibilityType", QStringLiteral("PUBLIC"));
    m.createdAt = integer(map, "createdAt");
    m.medias = items<MomentMedia>(map, "medias", &readMedia<Map>);
    m.likes = items<MomentLike>(map, "likes", &readLike<Map>);
    m.comments = items<MomentComment>(map, "comments", &readComment<Map>);
    // Oldest first. The stable sort keeps comments of the same time in the order received: times
    // 5, 3, 5 become 3, 5, 5 with the two fives as they were.
    std::stable_sort(m.comments.begin(), m.comments.end(),
                     [](const MomentComment& a, const MomentComment& b) { return a.createdAt < b.createdAt; });
    return m;
}

// The id may be the very field that failed to read, so its type is looked at first and "?" stands
// in for anything but a text or a number.
QString idForConsole(const QVariantMap& post) {
    const QVariant id = post.value(QStringLiteral("id"));
    return id.typeId() == QMetaType::QString || isNumber(id) ? id.toString() : QStringLiteral("?");
}

QString idForConsole(const QJsonObject& post) {
    const QJsonValue id = post.value(QStringLiteral("id"));
    return id.isString() || id.isDouble() ? id.toVariant().toString() : QStringLiteral("?");
}

// Elements that are not maps are skipped, and so is a post that fails to
// read, unless none of a non-empty list reads.
template <typename List>
QList<Moment> readPosts(const List& list, QStringList* skipped) {
    QList<Moment> out;
    out.reserve(list.size());
    // Counts posts that failed to read, not elements that are no maps. A list of two numbers
    // therefore gives an empty result without an error, one bad post beside a good one gives the
    // good one, and two bad posts alone throw.
    int refused = 0;
    QString lastError;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // QJsonArray::at returns a temporary and QVariantList::at a reference; the const reference
        // keeps the first alive through the loop body and saves copying the second.
        const auto& item = list.at(i);
        if (kindOf(item) != Kind::map) continue;
        const auto post = mapOf(item);
        // One post with a field of the wrong type costs that post, not the
        // posts beside it.
        try {
            // The post is complete before it is appended, so a throw leaves nothing half read in
            // out.
            out.append(readMoment(post));
        } catch (const MomentReadError& e) {
            ++refused;
            lastError = QString::fromUtf8(e.what());
            const QString line =
                QStringLiteral("[MomentRecords] post skipped, id=%1: %2").arg(idForConsole(post), lastError);
            // With a list given, the lines are left to the caller to report; without one they are
            // printed here.
            if (skipped) {
                skipped->append(line);
            } else {
                debugConsolePrint(line);
            }
        }
    }
    // Nothing readable on a page that had posts: the page is unreadable,
    // which the caller says, rather than an empty feed.
    if (refused > 0 && out.isEmpty()) {
        throw MomentReadError("no post of the page could be read (" + lastError.toStdString() + ")");
    }
    return out;
}

// A list, or a map whose "data" is one; anything else has no posts.
template <typename Value>
QList<Moment> postsOf(const Value& value, QStringList* skipped) {
    Value v = value;
    if (kindOf(v) == Kind::map) {
        const auto map = mapOf(v);
        // Unwraps one level: a map whose "data" is a list gives its posts, a "data" that is again
        // a map gives none.
        if (map.contains(QStringLiteral("data"))) v = map.value(QStringLiteral("data"));
    }
    if (kindOf(v) != Kind::list) return {};
    return readPosts(listOf(v), skipped);
}

// Knows two shapes. If "data" is a map, its "moments" and "hasMore" are used, and a missing
// "hasMore" means false. Otherwise the body is read as a list and a full page suggests that more
// follows: with a pageSize of 20, 20 posts read give true and 19 give false.
template <typename Value>
MomentPage pageOf(const Value& body, int pageSize, QStringList* skipped) {
    MomentPage page;
    if (kindOf(body) == Kind::map) {
        const auto data = mapOf(body).value(QStringLiteral("data"));
        if (kindOf(data) == Kind::map) {
            const auto d = mapOf(data);
            const auto moments = d.value(QStringLiteral("moments"));
            const Kind momentsKind = kindOf(moments);
            // Checked here because postsOf would take a text or a number for a page without posts;
            // missing or null does count as one.
            if (momentsKind != Kind::null && momentsKind != Kind::list) wrongType("moments", moments);
            page.moments = postsOf(moments, skipped);
            const auto more = d.value(QStringLiteral("hasMore"));
            const Kind moreKind = kindOf(more);
            if (moreKind != Kind::null && moreKind != Kind::boolean) wrongType("hasMore", more);
            page.hasMore = moreKind == Kind::boolean && more.toBool();
            return page;
        }
    }
    page.moments = postsOf(body, skipped);
    page.hasMore = page.moments.size() >= pageSize;
    return page;
}

}  // namespace

// Throws MomentReadError on a wrong type, as do the other fromJson functions; a caller that cannot
// handle that needs fromCache.
MomentLocation MomentLocation::fromJson(const QVariantMap& map) { return readLocation(map); }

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
    // An absent value leaves its key out, and reading the map back gives an absent value again.
    if (address) map.insert(QStringLiteral("address"), *address);
    if (latitude) map.insert(QStringLiteral("latitude"), *latitude);
    if (longitude) map.insert(QStringLiteral("longitude"), *longitude);
    return map;
}

MomentMedia MomentMedia::fromJson(const QVariantMap& map) { return readMedia(map); }

MomentMedia MomentMedia::fromCache(const QVariantMap& map) {
    MomentMedia m;
    m.url = cached::text(map, "url");
    // No "IMAGE" is filled in here, unlike the strict reader. The view map treats whatever is not
    // "VIDEO" as a picture, so an empty type shows as one.
    m.type = cached::text(map, "type");
    m.sortOrder = static_cast<int>(cached::number(map, "sortOrder"));
    m.thumbnailUrl = cached::optionalText(map, "thumbnailUrl");
    return m;
}

QVariantMap MomentMedia::toJson() const {
    QVariantMap map{
        {QStringLiteral("url"), url}, {QStringLiteral("type"), type}, {QStringLiteral("sortOrder"), sortOrder}};
    if (thumbnailUrl) map.insert(QStringLiteral("thumbnailUrl"), *thumbnailUrl);
    return map;
}

MomentLike MomentLike::fromJson(const QVariantMap& map) { return readLike(map); }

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

MomentComment MomentComment::fromJson(const QVariantMap& map) { return readComment(map); }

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

// The two reply keys are written even for a plain comment, then with null.
QVariantMap MomentComment::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("userId"), userId},
            {QStringLiteral("userDisplayName"), userDisplayName},
            {QStringLiteral("replyToUserId"), orNull(replyToUserId)},
            {QStringLiteral("replyToUserDisplayName"), orNull(replyToUserDisplayName)},
            {QStringLiteral("content"), content},
            {QStringLiteral("createdAt"), createdAt}};
}

Moment Moment::fromJson(const QVariantMap& map) { return readMoment(map); }

// A field of an unexpected type costs that field and not the post: a location that is no map is
// left unset, and a list that is none reads as empty.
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
    // Covers an absent and an empty value alike, where the strict reader fills in "PUBLIC" for a
    // missing or null one.
    m.visibilityType = visibility.isEmpty() ? QStringLiteral("PUBLIC") : visibility;
    m.createdAt = cached::number(map, "createdAt");
    m.medias = cached::items<MomentMedia>(map, "medias");
    m.likes = cached::items<MomentLike>(map, "likes");
    m.comments = cached::items<MomentComment>(map, "comments");
    // The same order as in readMoment, so a post shows its comments alike from either source.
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

// The map without the place: a post written this way and read by fromCache has no location.
QVariantMap Moment::toCacheJson() const {
    QVariantMap map = toJson();
    map.remove(QStringLiteral("location"));
    return map;
}

// Without a list for the skipped lines they go to the debug console. Throws if there were posts
// and none could be read.
QList<Moment> Moment::listFromJson(const QVariant& value) { return postsOf(value, nullptr); }

MomentPage MomentPage::fromResponse(const QVariant& body, int pageSize) { return pageOf(body, pageSize, nullptr); }

// Reports through the result: a body that does not parse or a page that cannot be read sets
// failure and leaves the page empty. skippedLines is filled while reading, so the lines of the
// refused posts are there even when the whole page fails.
MomentBodyRead MomentPage::readBody(const QByteArray& body, int pageSize) {
    MomentBodyRead out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        out.failure = QStringLiteral("the page is not valid JSON: ") + error.errorString();
        return out;
    }
    try {
        // Wraps the top level in a value, since pageOf decides on the shape by kindOf.
        const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        out.page = pageOf(root, pageSize, &out.skippedLines);
    } catch (const MomentReadError& e) {
        out.failure = QString::fromUtf8(e.what());
    }
    return out;
}

// The cache's record of a post read from the server: the same fields, as
// the cache's lenient reader would give them back.
Moment toCacheRecord(const Moment& moment) {
    Moment r = moment;
    // Repeats the rule of fromCache. The strict reader lets a JSON "" through, so without this
    // step such a post would differ from its own copy read back from the cache.
    if (r.visibilityType.isEmpty()) r.visibilityType = QStringLiteral("PUBLIC");
    return r;
}

}  // namespace qv
