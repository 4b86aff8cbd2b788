/*
 * Trims the local database and compacts its file once it is large. cleanup runs four deletes as
 * separate jobs on the database handle, and vacuum rewrites the file. checkAndAutoClean measures
 * the file and, above the threshold, runs both in that order with a shorter age limit. runOnce
 * starts the default clean-up and the size check side by side on a shared copy of this object.
 * Database, file size and folder come in as functions, and each coroutine catches and prints its
 * own errors.
 */
#include "data/db/cache_maintenance.h"

#include <QDir>
#include <QFileInfo>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "data/db/db_file_name.h"
#include "data/db/im_database.h"
#include "data/db/row_values.h"

namespace qv {

using db::SqliteConnection;

namespace {

// Must be 64-bit: 90 days are 7,776,000,000 ms, more than a 32-bit int can hold.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr double kBytesPerMb = 1048576.0;

void print(const QString& line) { debugConsolePrint(QStringLiteral("[CacheMaintenance] ") + line); }

}  // namespace

QString UserCacheCleanupResult::toString() const {
    return QStringLiteral("UserCacheCleanupResult(msgs=%1, readCache=%2, members=%3, pending=%4)")
        .arg(msgs)
        .arg(readCache)
        .arg(members)
        .arg(pending);
}

CacheMaintenance::CacheMaintenance(DatabaseGetter database, FileSizeProbe fileSize, FolderGetter dbFolder)
    : database_(std::move(database)), fileSize_(std::move(fileSize)), dbFolder_(std::move(dbFolder)) {}

CacheMaintenance CacheMaintenance::forDatabase(ImDatabase& database) {
    // The getters keep a plain pointer, so the database must outlive this object and the copy that
    // runOnce makes of it.
    ImDatabase* db = &database;
    return CacheMaintenance([db] { return db->getDatabase(); },
                            [](const QString& path) -> std::optional<qint64> {
                                const QFileInfo info(path);
                                // A missing file is told apart from an empty one;
                                // checkAndAutoClean stops on nullopt.
                                if (!info.exists()) return std::nullopt;
                                return info.size();
                            },
                            [db] { return db->resolveDbDir(); });
}

QCoro::Task<UserCacheCleanupResult> CacheMaintenance::cleanup(int days) {
    UserCacheCleanupResult result;
    try {
        auto db = co_await database_();
        const qint64 now = Clock::instance().nowMs();
        const qint64 cutoff = now - static_cast<qint64>(days) * kDayMs;
        // Failed outbox rows have their own fixed age of 7 days (604,800,000 ms), whatever days
        // the caller passes.
        const qint64 outboxCutoff = now - kFailedOutboxDays * kDayMs;
        // Each statement commits on its own: a later failure keeps what the
        // earlier ones removed.
        auto deleteOldMessages = [cutoff](SqliteConnection& c) {
            // A message goes only if it is older than the cutoff and also outside the 50 highest
            // seq_id values among its conversation's undeleted messages. With 60 undeleted
            // messages, all too old, the 10 with the lowest seq_id go and 50 stay. Messages marked
            // deleted take no place among the 50.
            return c.execute(
                QStringLiteral("DELETE FROM messages WHERE id IN (SELECT m.id FROM messages m "
                               "WHERE m.created_at < ? AND m.seq_id NOT IN (SELECT m2.seq_id FROM messages m2 "
                               "WHERE m2.conversation_id = m.conversation_id AND m2.is_deleted = 0 "
                               "ORDER BY m2.seq_id DESC LIMIT %1))")
                    .arg(kKeepNewestPerConversation),
                {cutoff});
        };
        result.msgs = co_await db->run(std::move(deleteOldMessages));
        auto deleteOrphanReadPoints = [](SqliteConnection& c) {
            return c.execute(
                QStringLiteral("DELETE FROM group_read_cache WHERE conv_id NOT IN (SELECT id FROM "
                               "conversations)"));
        };
        result.readCache = co_await db->run(std::move(deleteOrphanReadPoints));
        auto deleteOrphanMembers = [](SqliteConnection& c) {
            return c.execute(
                QStringLiteral("DELETE FROM group_members WHERE conv_id NOT IN (SELECT id FROM conversations)"));
        };
        result.members = co_await db->run(std::move(deleteOrphanMembers));
        // Only rows that gave up (send_status other than 0); waiting ones stay.
        auto deleteFailedOutbox = [outboxCutoff](SqliteConnection& c) {
            return OutboxDao::deleteGivenUpBefore(c, outboxCutoff);
        };
        result.pending = co_await db->run(std::move(deleteFailedOutbox));
        print(QStringLiteral("cleanup done: ") + result.toString());
        co_return result;
    } catch (...) {
        print(QStringLiteral("cleanup error: ") + db::currentErrorText() +
              QStringLiteral("\n    at CacheMaintenance::cleanup"));
    }
    // After a failure all counts are zero, even if earlier statements had already removed rows.
    co_return UserCacheCleanupResult{};
}

QCoro::Task<void> CacheMaintenance::vacuum() {
    try {
        auto db = co_await database_();
        // SQLite refuses VACUUM inside an open transaction, so it gets a job of its own that opens
        // none.
        auto vacuumFile = [](SqliteConnection& c) { c.execute(QStringLiteral("VACUUM")); };
        co_await db->run(std::move(vacuumFile));
        print(QStringLiteral("VACUUM done"));
    } catch (...) {
        print(QStringLiteral("VACUUM error: ") + db::currentErrorText());
    }
}

QCoro::Task<void> CacheMaintenance::checkAndAutoClean(QString userId) {
    if (userId.isEmpty()) {
        co_return;
    }
    try {
        const QString path = QDir(dbFolder_()).filePath(db::databaseFileName(userId));
        const std::optional<qint64> size = fileSize_(path);
        if (!size) {
            co_return;
        }
        const double mb = static_cast<double>(*size) / kBytesPerMb;
        // The limit itself does not trigger: 209,715,200 bytes are exactly 200.0 MB and the file
        // is left alone.
        if (mb > kSizeThresholdMb) {
            print(QStringLiteral("DB size ") + QString::number(mb, 'f', 1) + QStringLiteral("MB > ") +
                  QString::number(static_cast<int>(kSizeThresholdMb)) +
                  QStringLiteral("MB, running aggressive cleanup"));
            // Rows go first, because deleting mainly frees pages inside the file and VACUUM is
            // what gives them back. cleanup handles its own errors, so vacuum also runs after a
            // failed clean-up.
            co_await cleanup(kAggressiveDays);
            co_await vacuum();
        }
    } catch (...) {
        print(QStringLiteral("checkAndAutoClean error: ") + db::currentErrorText());
    }
}

namespace {

// The run outlives the caller's object: each part holds its own copy.
QCoro::Task<void> cleanupOn(std::shared_ptr<CacheMaintenance> self) { co_await self->cleanup(); }
QCoro::Task<void> checkOn(std::shared_ptr<CacheMaintenance> self, QString userId) {
    co_await self->checkAndAutoClean(userId);
}

}  // namespace

void CacheMaintenance::runOnce(const QString& userId) {
    // Both runs share this one copy, which lives until the later of them ends. It copies the three
    // functions, not the database behind them.
    auto self = std::make_shared<CacheMaintenance>(*this);
    spawn(cleanupOn(self), QStringLiteral("cache cleanup"));
    spawn(checkOn(self, userId), QStringLiteral("cache size check"));
}

}  // namespace qv
