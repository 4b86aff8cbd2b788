#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace qv::db {

// A failure reported by the SQLite engine: its result code and its message.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString& message, const QString& context = QString());
    int code() const { return code_; }
    // The engine's own message, without the context.
    const QString& engineMessage() const { return message_; }

private:
    int code_;
    QString message_;
};

// One prepared statement; finalised with the object. Values are bound from
// QVariant (null, integers, booleans as 0/1, reals, texts, byte arrays;
// maps and lists as their JSON text) and read back as null, qint64, double,
// QString or QByteArray.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds values to the parameters 1..n in order.
    void bindAll(const QVariantList& values);
    void bind(int index, const QVariant& value);

    // Advances; true while a row is available.
    bool step();
    // Runs to the end, discarding rows.
    void exec();
    // Ready for the next binding and run.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    QVariant column(int index) const;
    // A column of the current row as the engine holds it, for a caller
    // that turns many rows into values of its own, without a QVariant
    // between: read through the value itself, past the statement's checks
    // on every call (which a connection confined to one thread does not
    // need). Valid until the next step.
    enum class ColumnKind { Integer, Float, Text, Blob, Null };
    class Cell {
    public:
        ColumnKind kind() const;
        qint64 toInt64() const;
        QString toText() const;

    private:
        friend class SqliteStatement;
        explicit Cell(sqlite3_value* value) : value_(value) {}
        sqlite3_value* value_;
    };
    Cell cell(int index) const;
    // The current row keyed by column name; a later column of the same name
    // takes the place of an earlier one.
    QVariantMap row() const;

private:
    void prepareRowLayout() const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    // Column names in key order (ties resolved to the last column), worked
    // out once per statement: rows are built by appending in that order.
    mutable std::vector<std::pair<QString, int>> rowLayout_;
    mutable bool rowLayoutReady_ = false;
    // The engine prepares a statement again after a schema change (its
    // columns may have changed with it): the layout is worked out again then.
    mutable int rowLayoutPrepareCount_ = 0;
};

// One open database file. Not thread-safe: the owner confines it to one
// thread (the database thread).
class SqliteConnection {
public:
    enum class Access { readWrite, readOnly };
    // Opens the file: read-write, creating it, or read-only (the file must
    // exist; in WAL mode another connection keeps its log).
    explicit SqliteConnection(const QString& path, Access access = Access::readWrite);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    void close();

    SqliteStatement prepare(const QString& sql);

    // Runs one statement (or, without parameters, several separated by ';').
    // Answers the number of rows it changed.
    int execute(const QString& sql, const QVariantList& params = {});
    QVariantList query(const QString& sql, const QVariantList& params = {});
    // The same through a statement kept prepared on this connection, for
    // statements that run again and again (the message windows): the
    // engine's parsing and planning are paid once per statement text. At
    // most kCachedStatements texts are kept; a text already running (a
    // nested use) gets a fresh statement.
    QVariantList queryCached(const QString& sql, const QVariantList& params = {});
    static constexpr std::size_t kCachedStatements = 32;
    // A write through a statement kept prepared: a statement on a table
    // with triggers compiles their bodies too, which costs far more than
    // the write of one row or one page. Answers the rows it changed.
    int executeCached(const QString& sql, const QVariantList& params = {});
    std::optional<QVariantMap> queryOne(const QString& sql, const QVariantList& params = {});
    // First column of the first row; null when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    int changes() const;
    // The rowid of the last row an INSERT added on this connection (an
    // upsert that updated instead leaves it as it was).
    qint64 lastInsertRowid() const;
    int userVersion();
    void setUserVersion(int version);

    sqlite3* raw() const { return db_; }

private:
    sqlite3* checkedDb() const;

    struct CachedStatement {
        SqliteStatement statement;
        bool busy = false;
    };

    QString path_;
    Access access_ = Access::readWrite;
    sqlite3* db_ = nullptr;
    std::unordered_map<QString, std::unique_ptr<CachedStatement>> cache_;
};

// A transaction that rolls back unless committed.
class SqliteTransaction {
public:
    enum class Mode { deferred, immediate, exclusive };
    explicit SqliteTransaction(SqliteConnection& connection, Mode mode = Mode::immediate);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();
    void rollback();

private:
    SqliteConnection& connection_;
    bool open_ = true;
};

// "?, ?, ?" with n placeholders.
QString placeholders(qsizetype n);

}  // namespace qv::db
