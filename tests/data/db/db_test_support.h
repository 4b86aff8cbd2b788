/*
 * Gives each store test a temporary home in which the store and a second plain SQLite connection
 * can work on the same database file. Tests call the store's coroutines through run(), which waits
 * for the result, and use the second connection to plant rows or look at what was written. The
 * SDK, preferences, logger and console hook are process-wide: the constructor changes them and the
 * destructor resets them, so two fixtures must not be alive at once. The fixture opens no account
 * itself; a test calls openAs() for that.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <memory>
#include <vector>

#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "data/db/db_file_name.h"
#include "data/db/im_database.h"
#include "data/db/sqlite_connection.h"
#include "support/test_support.h"

namespace qv::test {

// Keeps every record the loggers write.
class CaptureSink final : public LogSink {
public:
    QString name() const override { return QStringLiteral("capture"); }
    void write(const LogRecord& record) override { records.push_back(record); }

    std::vector<LogRecord> withEvent(const QString& event) const {
        std::vector<LogRecord> out;
        for (const LogRecord& r : records) {
            if (r.event == event) out.push_back(r);
        }
        return out;
    }
    int count(const QString& event) const { return static_cast<int>(withEvent(event).size()); }
    // The latest record of the event wins. No record and a record without fields both give an
    // empty map; count() tells them apart.
    QVariantMap fieldsOf(const QString& event) const {
        auto found = withEvent(event);
        return found.empty() ? QVariantMap() : found.back().fields.value_or(QVariantMap());
    }

    std::vector<LogRecord> records;
};

// The sqlite3 command-line tool on a file; its standard output.
inline QString sqliteCli(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    // Only standard output is returned, so an empty string can mean no rows, an SQL error or a
    // tool that isn't installed.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A temporary home with the SDK initialised, preferences in the home, log
// and console capture, and a store of its own.
class DbTest : public ::testing::Test {
protected:
    DbTest() {
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
        logs = std::make_shared<CaptureSink>();
        ImLogger::instance().setSinks({logs});
        ImLogger::instance().setLevelForTests(LogLevel::debug);
        previousPrint = setDebugConsolePrint([this](const QString& line) { console.append(line); });
        // Created last, so that whatever the store logs or prints from its construction on reaches
        // the capture set up above.
        db = std::make_unique<ImDatabase>();
    }
    ~DbTest() override {
        // The store goes first, while the logger, console hook and SDK it was built under are
        // still in place.
        db.reset();
        setDebugConsolePrint(previousPrint);
        ImLogger::instance().setSinks({});
        ImLogger::instance().setLevelForTests(LogLevel::warn);
        PreferencesBackend::instance().resetForTests();
        ChatSdk::resetForTests();
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        return runTask(std::move(task), 20000);
    }

    void openAs(const QString& userId = QStringLiteral("u1")) { run(db->switchUser(userId)); }

    QString supportDir() const { return home.file(QStringLiteral("support")); }
    QString dbPath(const QString& userId = QStringLiteral("u1")) const {
        return QDir(supportDir()).filePath(db::databaseFileName(userId));
    }

    // A second connection to the user's file, for setting up and checking
    // rows behind the store's back.
    db::SqliteConnection& raw(const QString& userId = QStringLiteral("u1")) {
        // One connection is kept and replaced when another user's path is asked for, which
        // invalidates the reference returned before.
        if (!raw_ || raw_->path() != dbPath(userId)) {
            raw_ = std::make_unique<db::SqliteConnection>(dbPath(userId));
            // Waits up to five seconds for a lock the store holds instead of failing at once as
            // busy.
            raw_->execute(QStringLiteral("PRAGMA busy_timeout=5000"));
        }
        return *raw_;
    }
    // Drops that second connection (before the file is damaged or checked
    // from outside).
    void closeRaw() { raw_.reset(); }
    // Reads u1's file, whichever user the store has open.
    QVariant cell(const QString& sql, const QVariantList& params = {}) { return raw().scalar(sql, params); }

    // Declared first and so destroyed last, after both connections to files below it have closed.
    TempHome home;
    std::shared_ptr<CaptureSink> logs;
    QStringList console;
    DebugPrintFn previousPrint;
    std::unique_ptr<ImDatabase> db;

private:
    std::unique_ptr<db::SqliteConnection> raw_;
};

inline QVariantMap msg(const QString& id, const QString& conv, qint64 seq,
                       const QString& content = QStringLiteral("hi"), qint64 createdAt = 1000,
                       const QString& sender = QStringLiteral("peer")) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("conversationId"), conv},
            {QStringLiteral("senderId"), sender},
            {QStringLiteral("content"), content},
            {QStringLiteral("contentType"), 0},
            {QStringLiteral("seqId"), seq},
            {QStringLiteral("createdAt"), createdAt}};
}

}  // namespace qv::test
