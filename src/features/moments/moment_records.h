#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

namespace qv {

// A moments post and its items, read two ways. fromJson is strict, for the
// server's replies: a missing or null value takes its default, a value of
// another type fails the whole read with MomentReadError. fromCache is
// lenient, for what the local cache kept: every value is read as a text,
// numbers are also parsed from texts, and a value that is missing or of the
// wrong kind reads as empty or 0.
struct MomentReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MomentLocation {
    QString name;
    std::optional<QString> address;
    std::optional<double> latitude;
    std::optional<double> longitude;

    static MomentLocation fromJson(const QVariantMap& map);
    static MomentLocation fromCache(const QVariantMap& map);
    QVariantMap toJson() const;
    bool operator==(const MomentLocation&) const = default;
};

struct MomentMedia {
    QString url;
    QString type = QStringLiteral("IMAGE");
    int sortOrder = 0;
    std::optional<QString> thumbnailUrl;

    static MomentMedia fromJson(const QVariantMap& map);
    static MomentMedia fromCache(const QVariantMap& map);
    QVariantMap toJson() const;
    bool operator==(const MomentMedia&) const = default;
};

struct MomentLike {
    QString id;
    QString userId;
    QString userDisplayName;
    qint64 createdAt = 0;

    static MomentLike fromJson(const QVariantMap& map);
    static MomentLike fromCache(const QVariantMap& map);
    QVariantMap toJson() const;
    bool operator==(const MomentLike&) const = default;
};

struct MomentComment {
    QString id;
    QString userId;
    QString userDisplayName;
    std::optional<QString> replyToUserId;
    std::optional<QString> replyToUserDisplayName;
    QString content;
    qint64 createdAt = 0;

    static MomentComment fromJson(const QVariantMap& map);
    static MomentComment fromCache(const QVariantMap& map);
    QVariantMap toJson() const;
    bool operator==(const MomentComment&) const = default;
};

struct Moment {
    QString id;
    QString userId;
    QString userAvatarUrl;
    QString userDisplayName;
    QString content;
    std::optional<MomentLocation> location;
    QString visibilityType = QStringLiteral("PUBLIC");
    qint64 createdAt = 0;
    QList<MomentMedia> medias;
    QList<MomentLike> likes;
    QList<MomentComment> comments;  // oldest first

    static Moment fromJson(const QVariantMap& map);
    static Moment fromCache(const QVariantMap& map);
    QVariantMap toJson() const;
    // The map the cache keeps: the place is not written, so a post that
    // went through the cache comes back without it.
    QVariantMap toCacheJson() const;
    // The posts of any decoded JSON value: a list, or a map whose "data" is
    // one; elements that are not maps are skipped, and so is a post that
    // fails to read (with a console line naming it), unless none of a
    // non-empty list reads: that throws MomentReadError.
    static QList<Moment> listFromJson(const QVariant& value);
    bool operator==(const Moment&) const = default;
};

struct MomentBodyRead;

struct MomentPage {
    QList<Moment> moments;
    bool hasMore = false;

    static MomentPage fromResponse(const QVariant& body, int pageSize);
    // The same read straight from the reply's JSON text (an object or an
    // array), touching nothing shared, so that a big page can be read on a
    // worker thread.
    static MomentBodyRead readBody(const QByteArray& body, int pageSize);
};

// What readBody hands back to the thread that asked: the lines about
// skipped posts are printed there, and a page that could not be read
// carries the text of its MomentReadError instead of throwing across.
struct MomentBodyRead {
    MomentPage page;
    QStringList skippedLines;
    std::optional<QString> failure;
};

struct MomentTimelinePage {
    QList<Moment> items;
    bool hasMore = false;
};

// A strict post as the lenient reader reads its map form.
Moment toCacheRecord(const Moment& moment);

}  // namespace qv
