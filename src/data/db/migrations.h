#pragma once

#include "data/db/deferred_log.h"

namespace qv::db {

class SqliteConnection;

// Brings a file of an older layout (user_version 1 to 24) to the current
// one, inside the caller's version transaction. Migrations only add: they
// create missing tables, add missing columns and rewrite two values.
//
// Adding a column that is already there (an earlier attempt got that far)
// is not an error. Any other failure ends the upgrade with that error, so
// the caller's transaction rolls the whole file back to its old version.
void upgradeSchema(SqliteConnection& connection, int fromVersion, int toVersion, DeferredLogs& logs);

}  // namespace qv::db
