/*
 * Wraps an SQLite connection and its prepared statements, and brings the schema up to date on
 * opening. open sets the connection's options and then calls migrate, which applies the steps of
 * kMigrations newer than the version stored in the database. Statement covers one query: prepare
 * in the constructor, bind, step, then read the columns of the current row. SQLite failures in
 * opening, preparing, binding, stepping and exec are thrown as DatabaseError. meta, setMeta and
 * firstTime share the server_meta table, which exists from schema version 2.
 */
#include "server_database.h"

#include <sqlite3.h>

#include <string>

namespace qv::server {
namespace {

// sqlite3_errmsg describes the latest call on the connection, so call this straight after the
// failure, before any other SQLite call.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

// Each step in one line: why it exists.
struct Migration {
    int version;
    const char* sql;
};

// Versions must ascend, as migrate walks the list in order and stores each number as it goes. A
// database that has passed a step never runs it again, so change the schema by appending a step,
// not by editing an old one. Step 1 sets the id counter to 10000, so the first user becomes 10001.
const Migration kMigrations[] = {
    // Accounts with salted password hashes, and the bearer sessions of each login.
    {1,
     "CREATE TABLE users ("
     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " username TEXT NOT NULL UNIQUE COLLATE NOCASE,"
     " display_name TEXT,"
     " avatar_url TEXT,"
     " gender INTEGER NOT NULL DEFAULT 0,"
     " bio TEXT,"
     " password_salt BLOB NOT NULL,"
     " password_hash BLOB NOT NULL,"
     " password_iterations INTEGER NOT NULL,"
     " created_at INTEGER NOT NULL);"
     "CREATE TABLE sessions ("
     " token TEXT PRIMARY KEY,"
     " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
     " device_id TEXT,"
     " device_name TEXT,"
     " platform TEXT,"
     " client_version TEXT,"
     " created_at INTEGER NOT NULL);"
     "CREATE INDEX sessions_by_user ON sessions(user_id);"
     // ids are never reused: a client keys its local files by user id
     "INSERT INTO sqlite_sequence (name, seq) VALUES ('users', 10000);"},
    // The real-time side and the groups keep their state, so that a restart
    // neither hands out message ids and seqs again nor forgets conversations.
    {2,
     "CREATE TABLE server_meta ("
     " key TEXT PRIMARY KEY,"
     " value INTEGER NOT NULL);"
     "CREATE TABLE rt_conversations ("
     " id TEXT PRIMARY KEY,"
     " members TEXT NOT NULL,"
     " fixed_members INTEGER NOT NULL DEFAULT 0,"
     " group_name TEXT,"
     " updated_at INTEGER NOT NULL DEFAULT 0);"
     "CREATE TABLE rt_messages ("
     " id TEXT PRIMARY KEY,"
     " conversation_id TEXT NOT NULL,"
     " seq INTEGER NOT NULL,"
     " body TEXT NOT NULL);"
     "CREATE UNIQUE INDEX rt_messages_by_seq ON rt_messages(conversation_id, seq);"
     "CREATE TABLE rt_read_points ("
     " user_id INTEGER NOT NULL,"
     " conversation_id TEXT NOT NULL,"
     " seq INTEGER NOT NULL,"
     " PRIMARY KEY (user_id, conversation_id));"
     "CREATE TABLE rt_settings ("
     " user_id INTEGER NOT NULL,"
     " conversation_id TEXT NOT NULL,"
     " pinned INTEGER NOT NULL,"
     " muted INTEGER NOT NULL,"
     " remark_set INTEGER NOT NULL,"
     " remark TEXT,"
     " hidden_before_seq INTEGER NOT NULL,"
     " deleted INTEGER NOT NULL,"
     " PRIMARY KEY (user_id, conversation_id));"
     "CREATE TABLE hub_groups ("
     " id TEXT PRIMARY KEY,"
     " body TEXT NOT NULL);"
     "CREATE TABLE hub_join_requests ("
     " id TEXT PRIMARY KEY,"
     " conversation_id TEXT NOT NULL,"
     " body TEXT NOT NULL);"
     "CREATE TABLE hub_invite_codes ("
     " code TEXT PRIMARY KEY,"
     " conversation_id TEXT NOT NULL);"},
    // Uploaded objects and meetings outlive a restart: a picture's URL still
    // serves it, and a meeting number is never handed out twice.
    {3,
     "CREATE TABLE oss_objects ("
     " bucket TEXT NOT NULL,"
     " object_key TEXT NOT NULL,"
     " content_type TEXT NOT NULL,"
     " bytes BLOB NOT NULL,"
     " PRIMARY KEY (bucket, object_key));"
     "CREATE TABLE meetings ("
     " id TEXT PRIMARY KEY,"
     " seq INTEGER NOT NULL,"
     " body TEXT NOT NULL);"},
    // Gender 2 stood for "not stated" and now means female: 0 is not stated
    // (1 male, 2 female), and no client could pick 2 before.
    {4, "UPDATE users SET gender = 0 WHERE gender = 2;"},
};

}  // namespace

// Compiles only the first statement in sql; use exec for several. If this throws the destructor
// does not run, but a failed prepare leaves no statement to free.
Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        fail(db, std::string("prepare failed for ") + sql);
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Parameters count from 1, unlike columns. Returns the statement so that calls can be chained.
Statement& Statement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    // An invalid variant, such as a default-constructed one, is stored as SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                // SQLite has one signed 64-bit integer type, so all of these share it; a bool
                // becomes 0 or 1.
                rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
                // array is gone before the statement is stepped.
                rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Takes every type not listed above, so a double is bound as its text form.
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt_, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

// True means a row is ready to read, false that the statement is finished. Anything else throws,
// including a lock that outlasts the busy timeout.
bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(db_, "step failed");
}

// For statements whose rows do not matter: any that come are discarded.
void Statement::run() {
    while (step()) {
    }
}

// Columns count from 0 and can be read only after step returned true. NULL reads as 0;
// columnIsNull tells the two apart.
qint64 Statement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }

QString Statement::columnText(int index) const {
    // The text is fetched before its length, because fetching may convert the value and so change
    // the byte count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, index)) : QString();
}

QByteArray Statement::columnBytes(int index) const {
    // SQLite returns a null pointer for an empty blob as well as for NULL, so both give an empty
    // array.
    const void* blob = sqlite3_column_blob(stmt_, index);
    return blob ? QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(stmt_, index)) : QByteArray();
}

// Ask before reading the column in another type, since a conversion can make the reported type
// meaningless.
bool Statement::columnIsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

ServerDatabase::~ServerDatabase() {
    if (db_) {
        // The v2 form tolerates statements that are still open and finishes closing once they are
        // finalized.
        sqlite3_close_v2(db_);
    }
}

void ServerDatabase::open(const QString& path) {
    if (db_) {
        throw DatabaseError("database already open");
    }
    const QByteArray utf8 = path.toUtf8();
    // A failed open can still leave a handle. Its message is copied first, then the handle is
    // closed and cleared so that open may be tried again.
    if (sqlite3_open_v2(utf8.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + utf8.toStdString() + ": " + message);
    }
    inMemory_ = path == QLatin1String(":memory:");
    // Waits up to two seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    // A :memory: database cannot use WAL; SQLite then keeps its own mode without an error.
    exec("PRAGMA journal_mode=WAL");
    // A commit survives the server's own crash without a sync per message;
    // only a power cut may lose the last ones.
    exec("PRAGMA synchronous=NORMAL");
    // SQLite usually leaves this off and it is set per connection; without it, deleting a user
    // would leave his sessions behind. It has no effect inside a transaction, so it comes before
    // migrate.
    exec("PRAGMA foreign_keys=ON");
    migrate();
}

// Runs every statement in the string, which the migration steps rely on.
void ServerDatabase::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before sqlite3_free releases SQLite's buffer.
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(std::string("exec failed: ") + message);
    }
}

qint64 ServerDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
// Counts the rows of the latest INSERT, UPDATE or DELETE on this connection, so read it before
// running another.
int ServerDatabase::changes() const { return sqlite3_changes(db_); }

// nullopt means the key was never stored, which differs from a stored 0.
std::optional<qint64> ServerDatabase::meta(const char* key) {
    Statement stmt(db_, "SELECT value FROM server_meta WHERE key = ?1");
    stmt.bind(1, QString::fromLatin1(key));
    return stmt.step() ? std::optional<qint64>(stmt.columnInt(0)) : std::nullopt;
}

void ServerDatabase::setMeta(const char* key, qint64 value) {
    Statement stmt(db_,
                   "INSERT INTO server_meta (key, value) VALUES (?1, ?2)"
                   " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    stmt.bind(1, QString::fromLatin1(key)).bind(2, value);
    stmt.run();
}

// True for the first call with a key, false afterwards, also across restarts with a database file.
// The insert is ignored if the key exists, leaving 0 changes. A key already written by setMeta
// therefore counts as seen.
bool ServerDatabase::firstTime(const char* key) {
    Statement stmt(db_, "INSERT OR IGNORE INTO server_meta (key, value) VALUES (?1, 1)");
    stmt.bind(1, QString::fromLatin1(key));
    stmt.run();
    return changes() > 0;
}

// A new database reports 0, so every migration step applies to it.
int ServerDatabase::userVersion() {
    Statement stmt(db_, "PRAGMA user_version");
    return stmt.step() ? static_cast<int>(stmt.columnInt(0)) : 0;
}

void ServerDatabase::migrate() {
    const int current = userVersion();
    for (const Migration& step : kMigrations) {
        // At version 2, for example, steps 1 and 2 are skipped and 3 and 4 run.
        if (step.version <= current) {
            continue;
        }
        // The schema change and its version number go into one transaction, so that a step cannot
        // be recorded without its tables or repeated over them.
        transaction([&] {
            exec(step.sql);
            exec(("PRAGMA user_version=" + std::to_string(step.version)).c_str());
        });
    }
}

}  // namespace qv::server
