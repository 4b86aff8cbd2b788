#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qv::db {

class SqliteConnection;

// The local store is a cache of the server: a damaged file is set aside and
// a new one is filled again by the sync. These are the pieces of that road
// that run on the database thread.

// True for the engine's result codes that mean the file itself is damaged
// (SQLITE_CORRUPT, SQLITE_NOTADB, extended codes included).
bool isDamageCode(int code);

// Checks that need no engine: a file shorter than its own header says (cut
// off) or cut to nothing, a write-ahead log deleted from beside its index,
// and a log whose header or first frame does not check out (the engine
// would silently ignore it, and with it every change the log holds).
// Answers the reason, or nothing when the files look whole.
std::optional<QString> damageBeforeOpen(const QString& path);

// What could be read from a damaged copy into a new store.
struct SalvageCounts {
    int conversations = 0;
    int messages = 0;
    int pendingMessages = 0;
    int stickers = 0;
    QStringList failures;  // "table: error" for each table that could not be read whole
};

// Copies the rows of the tables a rebuild must not lose (messages, drafts
// and the rest of the conversation rows, the unsent messages, stickers)
// from the set-aside file into the connection's store, as far as they can
// be read. The set-aside file is never written: a scratch copy of it is
// read and removed again. Rows already in the new store are kept. Where
// the queries cannot reach the messages (a damaged schema or header), the
// unsent and received messages are read from the file's pages themselves.
SalvageCounts salvageInto(SqliteConnection& fresh, const QString& setAsidePath);

}  // namespace qv::db
