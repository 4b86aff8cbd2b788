/*
 * Wraps the SQLite C API in owning C++ objects that report failures as SqliteError. A connection
 * prepares statements; a statement binds QVariant values, steps through the result and turns rows
 * into QVariantMaps. Repeated SQL can go through queryCached, which keeps compiled statements and
 * marks them busy while they run, so that a nested use of the same text gets its own statement. A
 * transaction object begins in its constructor and rolls back in its destructor unless commit
 * succeeded. Closing the connection drops the cached statements first.
 */
#include "data/db/sqlite_connection.h"

#include <sqlite3.h>
#include <QJsonDocument>
#include <algorithm>
#include <iterator>

namespace qv::db {
namespace {

// Gives for example: UNIQUE constraint failed: friends.user_id (while running: INSERT ...) [code
// 1555].
std::string errorText(int code, const QString& message, const QString& context) {
    QString text = message;
    if (!context.isEmpty()) {
        text += QStringLiteral(" (while running: ") + context + QLatin1Char(')');
    }
    text += QStringLiteral(" [code ") + QString::number(code) + QLatin1Char(']');
    return text.toStdString();
}

// The message is copied at once, because the next call on the connection may overwrite it. Without
// a connection the generic text for the code is used.
[[noreturn]] void fail(sqlite3* db, int code, const QString& context) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw SqliteError(code, message, context);
}

// Statement texts in error messages are cut short: a batch of many rows
// must not make a log line of megabytes.
QString shortSql(const QString& sql) {
    // A text of 200 characters becomes its first 157 plus three dots, 160 in all.
    QString s = sql.simplified();
    return s.size() > 160 ? s.left(157) + QStringLiteral("...") : s;
}

}  // namespace

// what() carries the full text with context and code, while message_ keeps the bare message.
SqliteError::SqliteError(int code, const QString& message, const QString& context)
    : std::runtime_error(errorText(code, message, context)), code_(code), message_(message) {}

// ---- SqliteStatement

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray text = sql.toUtf8();
    // No tail pointer is passed, so just the first statement of the text is compiled. Several
    // statements in one text need execute without parameters.
    const int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(db_, rc, shortSql(sql));
    }
    // SQLite reports success with a null statement for a text that is blank or holds only
    // comments.
    if (!stmt_) {
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("empty statement"), shortSql(sql));
    }
}

SqliteStatement::~SqliteStatement() {
    if (stmt_) {
        sqlite3_finalize(stmt_);
    }
}

// Emptying the source's pointer makes sure the statement is finalised once. db_ is borrowed and
// stays set in both.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      rowLayout_(std::move(other.rowLayout_)),
      rowLayoutReady_(other.rowLayoutReady_),
      rowLayoutPrepareCount_(other.rowLayoutPrepareCount_) {}

void SqliteStatement::bindAll(const QVariantList& values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        // SQLite counts parameters from 1. A value too many makes bind throw; a parameter without
        // a value stays NULL.
        bind(static_cast<int>(i + 1), values[i]);
    }
}

void SqliteStatement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt_, index, value.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Long:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                // The 64 bits are kept as they are, so a value above the signed maximum is stored
                // as a negative number: 18446744073709551615 becomes -1.
                rc = sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                // SQLITE_TRANSIENT makes the engine copy the data during the call; the local
                // buffer is gone before the statement runs.
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QVariantMap:
            case QMetaType::QVariantList:
            case QMetaType::QVariantHash:
            case QMetaType::QStringList:
            case QMetaType::QJsonObject:
            case QMetaType::QJsonArray:
            case QMetaType::QJsonValue:
            case QMetaType::QJsonDocument: {
                // Maps, lists and JSON values are stored as text, so reading the column gives a
                // string that the reader has to parse.
                const QByteArray json = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
                rc = sqlite3_bind_text64(stmt_, index, json.constData(), static_cast<sqlite3_uint64>(json.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case QMetaType::QString: {
                // Handed over as UTF-16; the engine converts while copying.
                // constData(), not utf16(): the latter copies literals to
                // terminate them, and the length is given anyway.
                const QString& text = *static_cast<const QString*>(value.constData());
                rc = sqlite3_bind_text16(stmt_, index, text.constData(), static_cast<int>(text.size() * 2),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Other types are stored in the form QVariant::toString gives them, a date for
                // example as ISO text.
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt_, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) {
        fail(db_, rc, QStringLiteral("bind ") + QString::number(index));
    }
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Anything but a row or the end is an error, including a database locked by another
    // connection.
    fail(db_, rc, shortSql(QString::fromUtf8(sqlite3_sql(stmt_))));
}

void SqliteStatement::exec() {
    // A statement has finished its work once stepping reports the end, so rows it may return are
    // stepped over and dropped.
    while (step()) {
    }
}

void SqliteStatement::reset() {
    // The return code repeats the error of the last step, which step() has already thrown.
    // Bindings survive a reset and need their own call.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

QString SqliteStatement::columnName(int index) const { return QString::fromUtf8(sqlite3_column_name(stmt_, index)); }

// The cell points into the statement's current row; use it before the next step or reset.
SqliteStatement::Cell SqliteStatement::cell(int index) const { return Cell(sqlite3_column_value(stmt_, index)); }

SqliteStatement::ColumnKind SqliteStatement::Cell::kind() const {
    switch (sqlite3_value_type(value_)) {
        case SQLITE_INTEGER:
            return ColumnKind::Integer;
        case SQLITE_FLOAT:
            return ColumnKind::Float;
        case SQLITE_TEXT:
            return ColumnKind::Text;
        case SQLITE_BLOB:
            return ColumnKind::Blob;
        default:
            return ColumnKind::Null;
    }
}

// SQLite converts here: the text 12 gives 12, and NULL gives 0.
qint64 SqliteStatement::Cell::toInt64() const { return static_cast<qint64>(sqlite3_value_int64(value_)); }

QString SqliteStatement::Cell::toText() const {
    // The text first, then its length, as the engine asks.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value_));
    // Fetching the text may convert the value to UTF-8, and the byte count must belong to that
    // form. SQL NULL gives a null string.
    return QString::fromUtf8(text, sqlite3_value_bytes(value_));
}

QVariant SqliteStatement::column(int index) const {
    // The type stored in this row decides, not the declared column type, so one column may give
    // different variant types in different rows.
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt_, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, index)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
            return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, index)));
        }
        default:
            return QVariant();
    }
}

void SqliteStatement::prepareRowLayout() const {
    std::vector<std::pair<QString, int>> columns;
    const int n = columnCount();
    columns.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        columns.emplace_back(columnName(i), i);
    }
    // Stable, so equal names keep their column order and the duplicate test below can pick the
    // last one. Columns id, name, id sort to id 0, id 2, name 1 and leave id 2, name 1.
    std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rowLayout_.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i + 1 < columns.size() && columns[i + 1].first == columns[i].first) {
            continue;  // a later column of the same name wins
        }
        rowLayout_.push_back(columns[i]);
    }
    rowLayoutReady_ = true;
    // SQLite recompiles a statement by itself after a schema change, which can alter the columns
    // of a SELECT *. row() compares this counter and rebuilds the layout when it has moved.
    rowLayoutPrepareCount_ = sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0);
}

QVariantMap SqliteStatement::row() const {
    if (!rowLayoutReady_ || rowLayoutPrepareCount_ != sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0)) {
        prepareRowLayout();
    }
    QVariantMap map;
    for (const auto& [name, index] : rowLayout_) {
        // The layout is in ascending name order, so the end is the right place for the next key
        // and the hint saves a search.
        map.insert(map.cend(), name, column(index));
    }
    return map;
}

// ---- SqliteConnection

SqliteConnection::SqliteConnection(const QString& path, Access access) : path_(path), access_(access) {
    const QByteArray file = path.toUtf8();
    const int flags = access == Access::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOMUTEX turns off the engine's own locking for this connection, so two threads must not use
    // it at the same time. A read-only open does not create a missing file.
    const int rc = sqlite3_open_v2(file.constData(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open can still hand back a connection that has to be closed, and the message
        // must be copied before that.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(rc, message, QStringLiteral("open ") + path);
    }
    // From here on codes are the detailed ones, for example 1555 rather than 19 for a primary key
    // conflict; comparing with a basic code needs the low byte.
    sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::close() {
    cache_.clear();  // finalised before the connection goes
    if (db_) {
        // The write-ahead log folded into the file and emptied, so that a
        // closed store is whole in its .db file alone. (The engine does so
        // itself only when this is the last connection to the file.)
        if (access_ == Access::readWrite) {
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
        // The _v2 form tolerates statements that are still alive elsewhere: the engine frees the
        // connection after the last one is finalised. Clearing db_ makes a second close harmless.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

sqlite3* SqliteConnection::checkedDb() const {
    if (!db_) {
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("database connection is closed"));
    }
    return db_;
}

SqliteStatement SqliteConnection::prepare(const QString& sql) { return SqliteStatement(checkedDb(), sql); }

int SqliteConnection::execute(const QString& sql, const QVariantList& params) {
    sqlite3* db = checkedDb();
    // sqlite3_exec runs all statements in the text, whereas the path with parameters below
    // compiles just the first.
    if (params.isEmpty()) {
        const QByteArray text = sql.toUtf8();
        char* message = nullptr;
        const int rc = sqlite3_exec(db, text.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            const QString m = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(message);
            throw SqliteError(rc, m, shortSql(sql));
        }
        // Counts the rows of the latest INSERT, UPDATE or DELETE. Other statements, such as CREATE
        // TABLE, leave the earlier count in place.
        return sqlite3_changes(db);
    }
    SqliteStatement statement(db, sql);
    statement.bindAll(params);
    statement.exec();
    return sqlite3_changes(db);
}

QVariantList SqliteConnection::query(const QString& sql, const QVariantList& params) {
    SqliteStatement statement = prepare(sql);
    statement.bindAll(params);
    QVariantList rows;
    while (statement.step()) {
        rows.append(statement.row());
    }
    return rows;
}

QVariantList SqliteConnection::queryCached(const QString& sql, const QVariantList& params) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        // A full cache loses all its idle statements at once, not just the oldest. Busy ones stay,
        // so the size can pass the limit for a while.
        if (cache_.size() >= kCachedStatements) {
            // Only statements at rest are dropped: a nested use keeps its own.
            for (auto i = cache_.begin(); i != cache_.end();) {
                i = i->second->busy ? std::next(i) : cache_.erase(i);
            }
        }
        // prepare runs before the insertion, so SQL that fails to compile leaves no entry behind.
        it = cache_.emplace(sql, std::make_unique<CachedStatement>(CachedStatement{prepare(sql)})).first;
    }
    CachedStatement& cached = *it->second;
    // The same SQL is already being stepped further up the call stack; resetting it here would cut
    // that run short, so a separate statement is used.
    if (cached.busy) {
        return query(sql, params);
    }
    // Reset (bindings cleared, read lock released) however the run ends.
    struct Release {
        CachedStatement& c;
        ~Release() {
            c.statement.reset();
            c.busy = false;
        }
    } release{cached};
    // The guard already exists at this point, so a failing bind also clears the flag and the
    // bindings. A later call with fewer values then finds NULL, not leftovers.
    cached.busy = true;
    cached.statement.bindAll(params);
    QVariantList rows;
    while (cached.statement.step()) {
        rows.append(cached.statement.row());
    }
    return rows;
}

int SqliteConnection::executeCached(const QString& sql, const QVariantList& params) {
    queryCached(sql, params);
    // Any rows are dropped. As in execute, a statement that is not an INSERT, UPDATE or DELETE
    // leaves the previous count.
    return changes();
}

std::optional<QVariantMap> SqliteConnection::queryOne(const QString& sql, const QVariantList& params) {
    SqliteStatement statement = prepare(sql);
    statement.bindAll(params);
    // One step is enough; the destructor finalises the statement even though more rows may remain.
    if (statement.step()) {
        return statement.row();
    }
    return std::nullopt;
}

QVariant SqliteConnection::scalar(const QString& sql, const QVariantList& params) {
    SqliteStatement statement = prepare(sql);
    statement.bindAll(params);
    // No row and a NULL in the first column both come back as an invalid QVariant, so the caller
    // cannot tell them apart.
    if (statement.step() && statement.columnCount() > 0) {
        return statement.column(0);
    }
    return QVariant();
}

int SqliteConnection::changes() const { return sqlite3_changes(checkedDb()); }

qint64 SqliteConnection::lastInsertRowid() const { return sqlite3_last_insert_rowid(checkedDb()); }

int SqliteConnection::userVersion() {
    return static_cast<int>(scalar(QStringLiteral("PRAGMA user_version")).toLongLong());
}

void SqliteConnection::setUserVersion(int version) {
    execute(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
}

// ---- SqliteTransaction

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Mode mode) : connection_(connection) {
    // Deferred takes its locks at the first access, while immediate claims the write lock now.
    // SQLite does not nest BEGIN, so a second transaction on the connection throws. The destructor
    // does not run after a throw here, so no rollback follows.
    switch (mode) {
        case Mode::deferred:
            connection_.execute(QStringLiteral("BEGIN DEFERRED"));
            break;
        case Mode::immediate:
            connection_.execute(QStringLiteral("BEGIN IMMEDIATE"));
            break;
        case Mode::exclusive:
            connection_.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            break;
    }
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) {
        // A destructor that throws would end the program, so errors stop here.
        try {
            rollback();
        } catch (...) {
            // The connection may already be gone; SQLite then rolled back itself.
        }
    }
}

void SqliteTransaction::commit() {
    connection_.execute(QStringLiteral("COMMIT"));
    // Cleared after COMMIT has succeeded: if it throws, the flag stays set and the destructor
    // rolls back.
    open_ = false;
}

void SqliteTransaction::rollback() {
    // Cleared first, so that a rollback that fails is not tried again by the destructor.
    open_ = false;
    // Autocommit is on again when SQLite has already ended the transaction after an error; a
    // ROLLBACK would then fail.
    if (connection_.isOpen() && !sqlite3_get_autocommit(connection_.raw())) {
        connection_.execute(QStringLiteral("ROLLBACK"));
    }
}

QString placeholders(qsizetype n) {
    QString out;
    out.reserve(n * 3);
    // 3 gives ?, ?, ? and 0 gives an empty text.
    for (qsizetype i = 0; i < n; ++i) {
        if (i) out += QStringLiteral(", ");
        out += QLatin1Char('?');
    }
    return out;
}

}  // namespace qv::db
