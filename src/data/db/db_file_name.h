#pragma once

#include <QString>

namespace qv::db {

// The file name of a user's database: "quorvane_" + the encoded user id +
// "_v2.db". The user id comes from the server, so it reaches the file system
// only encoded: lower-case ASCII letters, digits and '-' stay as they are,
// every other UTF-8 byte becomes "%XX" (upper-case hex). Distinct ids give
// distinct names, also on file systems that ignore case, and no id can name
// another folder. Ids whose encoding would make an over-long name keep a
// prefix and a SHA-256 digest of the whole id.
QString databaseFileName(const QString& userId);

// The encoded id alone.
QString encodeUserIdForFileName(const QString& userId);

}  // namespace qv::db
