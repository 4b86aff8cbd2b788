#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv {

// The cached form of a moment and its items. The readers are lenient:
// every value is read as a text, numbers are also parsed from texts, and
// a value that is missing or of the wrong kind reads as empty or 0.

struct MomentCacheLocation {
    QString name;
    std::optional<QString> address;
    std::optional<double> latitude;
    std::optional<double> longitude;

    static MomentCacheLocation fromJson(const QVariantMap& map);
    QVariantMap toJson() const;
};

struct MomentCacheMedia {
    QString url;
    QString type;
    int sortOrder = 0;
    std::optional<QString> thumbnailUrl;

    static MomentCacheMedia fromJson(const QVariantMap& map);
    QVariantMap toJson() const;
};

struct MomentCacheLike {
    QString id;
    QString userId;
    QString userDisplayName;
    qint64 createdAt = 0;

    static MomentCacheLike fromJson(const QVariantMap& map);
    QVariantMap toJson() const;
};

struct MomentCacheComment {
    QString id;
    QString userId;
    QString userDisplayName;
    std::optional<QString> replyToUserId;
    std::optional<QString> replyToUserDisplayName;
    QString content;
    qint64 createdAt = 0;

    static MomentCacheComment fromJson(const QVariantMap& map);
    QVariantMap toJson() const;
};

struct MomentCacheRecord {
    QString id;
    QString userId;
    QString userAvatarUrl;
    QString userDisplayName;
    QString content;
    // Read when given, but never written back: a post that went through the
    // cached form comes back without its place.
    std::optional<MomentCacheLocation> location;
    QString visibilityType = QStringLiteral("PUBLIC");
    qint64 createdAt = 0;
    QList<MomentCacheMedia> medias;
    QList<MomentCacheLike> likes;
    // Oldest first.
    QList<MomentCacheComment> comments;

    // From a moment's map form.
    static MomentCacheRecord fromJson(const QVariantMap& moment);
    // From a moments_cache row; throws std::runtime_error when a JSON
    // column is not a JSON array.
    static MomentCacheRecord fromRow(const QVariantMap& row);
    QVariantMap toJson() const;
};

// A moment's map form back from its cached record.
QVariantMap momentFromCacheRecord(const MomentCacheRecord& record);

}  // namespace qv
