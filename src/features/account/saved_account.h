#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv {

// One account that signed in on this computer before.
struct SavedAccount {
    QString userId;
    QString username;
    QString displayName;
    std::optional<QString> avatarUrl;
    QDateTime lastLoginAt;  // local time; the epoch when unknown

    QJsonObject toJson() const;
    // Texts may be missing (empty); a missing or unreadable lastLoginAt is
    // the epoch. Throws std::runtime_error for a field of the wrong type.
    static SavedAccount fromJson(const QJsonObject& object);
    // For views: userId, username, displayName, avatarUrl (empty when none),
    // title (display name, else username).
    QVariantMap toVariantMap() const;
};

// The epoch as a local date-time.
QDateTime savedAccountEpoch();
// ISO-8601 local time without zone, with six decimals.
QString formatLastLoginAt(const QDateTime& at);

}  // namespace qv
