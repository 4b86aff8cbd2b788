#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::server {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement; finalised with the object. Parameters are bound by
// position (1-based) from QVariant values: null, integers, texts, bytes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QVariant& value);
    // Runs one step; true while a row is available.
    bool step();
    // Runs to the end (statements without rows).
    void run();

    qint64 columnInt(int index) const;
    QString columnText(int index) const;
    QByteArray columnBytes(int index) const;
    bool columnIsNull(int index) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The server's own SQLite file (WAL). Schema steps are applied in order, each
// in one transaction, and user_version records how far the file has come.
class ServerDatabase {
public:
    ServerDatabase() = default;
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // path ":memory:" keeps everything in memory. Throws DatabaseError.
    void open(const QString& path);
    bool isOpen() const { return db_ != nullptr; }
    // Open on a file: what is written outlives the process.
    bool isFile() const { return db_ != nullptr && !inMemory_; }

    void exec(const char* sql);
    Statement prepare(const char* sql) { return Statement(db_, sql); }
    qint64 lastInsertId() const;
    int changes() const;
    int userVersion();

    // Named numbers of the server itself (counters, what was seeded).
    std::optional<qint64> meta(const char* key);
    void setMeta(const char* key, qint64 value);
    // True once per file for the key: the first caller seeds, later starts
    // on the kept state do not.
    bool firstTime(const char* key);

    // Runs fn inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows on
    // failure.
    template <typename Fn>
    void transaction(Fn&& fn) {
        exec("BEGIN IMMEDIATE");
        try {
            fn();
            exec("COMMIT");
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

private:
    void migrate();

    sqlite3* db_ = nullptr;
    bool inMemory_ = false;
};

}  // namespace qv::server
