#pragma once

#include <QString>
#include <QVariantMap>
#include <initializer_list>

namespace qv {

// The values the profile pages show, read from a user map. A chain takes
// the next key only when the one before is absent or null: an empty text
// is a value and is shown as such.
QString chainText(const QVariantMap& map, std::initializer_list<const char*> keys, const QString& fallback = {});
// Official accounts get no friend request and no call: the service account
// by its username, or any account whose bio says it is one.
bool looksLikeOfficialAccount(const QString& username, const QString& bio);
bool looksLikeOfficialAccount(const QVariantMap& user);
// gender as an integer (1 male, 2 female); absent or not a number is 0, and
// a number with a fraction counts by its integer part.
int genderOf(const QVariantMap& user);
// The signed-in user's id from the real-time user info ("id" only, trimmed);
// empty before that info has arrived.
QString signedInUserInfoId();

}  // namespace qv
