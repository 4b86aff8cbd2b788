#include "data/db/im_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <coroutine>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include <qcoro/qcorofuture.h>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/sdk_paths.h"
#include "core/base/set_aside.h"
#include "data/db/db_file_name.h"
#include "data/db/last_message_keeping.h"
#include "data/db/migrations.h"
#include "data/db/outbox_journal.h"
#include "data/db/schema.h"
#include "data/db/store_repair.h"
#include "platform/platform_error.h"
#include "data/db/db_log_categories.h"

namespace qv {

using db::DbHandle;
using db::DeferredLogs;
using db::SqliteConnection;
using db::SqliteTransaction;

namespace {

using db_log::kImDb;

// A folder candidate that could not be created.
class FolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OpenOutcome {
    std::shared_ptr<SqliteConnection> connection;
    DeferredLogs logs;
    std::exception_ptr error;
    bool rebuilt = false;
};

void applyPragmas(SqliteConnection& c, DeferredLogs& logs) {
    try {
        const QString mode = c.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString();
        if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
            throw std::runtime_error("journal_mode answered " + mode.toStdString());
        }
    } catch (const std::exception& e) {
        logs.push_back({LogLevel::error,
                        QStringLiteral("WAL unavailable, fallback to DELETE"),
                        {{QStringLiteral("error"), QString::fromUtf8(e.what())}}});
        try {
            c.scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
        } catch (...) {
            // The engine keeps whatever mode it could; the open goes on.
        }
    }
    c.execute(QStringLiteral("PRAGMA busy_timeout=5000"));
    c.execute(QStringLiteral("PRAGMA cache_size=-2000"));
    c.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // After a checkpoint the log is cut back to this size instead of
    // keeping its largest size for good.
    c.scalar(QStringLiteral("PRAGMA journal_size_limit=1048576"));
    // Folded into the file at the first commit past 64 pages (256 KiB with
    // 4 KiB pages) rather than the engine's 1000: after a crash the file
    // alone holds all but the last few hundred kilobytes of writes, so one
    // bad frame of the log costs those, not the whole session.
    c.scalar(QStringLiteral("PRAGMA wal_autocheckpoint=64"));
}

// Opens the file, applies the connection settings and brings the layout to
// the current version in one exclusive transaction. Throws on failure (the
// connection is then closed with its object).
std::shared_ptr<SqliteConnection> openAndMigrate(const QString& path, DeferredLogs& logs) {
    auto connection = std::make_shared<SqliteConnection>(path);
    applyPragmas(*connection, logs);
    const int version = connection->userVersion();
    if (version > db::kSchemaVersion) {
        // Written by a newer client: its data and its version stay, so
        // that client finds its file as it left it.
        logs.push_back(
            {LogLevel::warn,
             QStringLiteral("newer schema kept"),
             {{QStringLiteral("fileVersion"), version}, {QStringLiteral("supportedVersion"), db::kSchemaVersion}}});
    } else if (version < 0) {
        throw std::runtime_error("unsupported schema version " + std::to_string(version));
    } else if (version != db::kSchemaVersion) {
        SqliteTransaction tx(*connection, SqliteTransaction::Mode::exclusive);
        if (version == 0) {
            db::schema::create(*connection);
        } else {
            db::upgradeSchema(*connection, version, db::kSchemaVersion, logs);
        }
        connection->setUserVersion(db::kSchemaVersion);
        tx.commit();
    }
    if (version <= db::kSchemaVersion) {
        db::ensureLastMessageKeeping(*connection, logs);
    }
    // The first read of the schema: a file whose pages are damaged fails
    // here rather than in the first query of a page.
    connection->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return connection;
}

// A damaged store is never deleted: it goes aside with its log, a new file
// takes its place, and what can still be read is carried over.
void rebuild(const QString& path, const QString& reason, OpenOutcome& outcome) {
    QString error;
    const QString aside = setFilesAside(path, {QStringLiteral("-wal"), QStringLiteral("-shm")}, &error);
    if (aside.isEmpty()) {
        throw std::runtime_error("the damaged store could not be set aside: " + error.toStdString());
    }
    outcome.connection = openAndMigrate(path, outcome.logs);
    const db::SalvageCounts counts = db::salvageInto(*outcome.connection, aside);
    outcome.rebuilt = true;
    outcome.logs.push_back({LogLevel::warn,
                            QStringLiteral("damaged store set aside"),
                            {{QStringLiteral("reason"), reason},
                             {QStringLiteral("keptAs"), QFileInfo(aside).fileName()},
                             {QStringLiteral("conversations"), counts.conversations},
                             {QStringLiteral("messages"), counts.messages},
                             {QStringLiteral("pendingMessages"), counts.pendingMessages},
                             {QStringLiteral("stickers"), counts.stickers},
                             {QStringLiteral("unreadable"), counts.failures.join(QStringLiteral("; "))}}});
}

// Messages sent just before the last process ended, whose outbox rows had
// not reached the store, go into the outbox before anyone reads it. A
// failure leaves the journal for the next open; the store opens regardless.
void replayOutboxJournal(SqliteConnection& c, const QString& path, DeferredLogs& logs) {
    try {
        const int added = db::OutboxJournal::replayInto(c, db::OutboxJournal::pathFor(path));
        if (added > 0) {
            logs.push_back(
                {LogLevel::info, QStringLiteral("outbox journal replayed"), {{QStringLiteral("rows"), added}}});
        }
    } catch (const std::exception& e) {
        logs.push_back({LogLevel::warn,
                        QStringLiteral("outbox journal replay failed"),
                        {{QStringLiteral("error"), QString::fromUtf8(e.what())}}});
    }
}

// Runs on the database thread. A file found damaged (before the engine
// reads it, at open, or earlier by a job: forcedReason) is rebuilt.
OpenOutcome openOnDbThread(const QString& path, const QString& forcedReason) {
    OpenOutcome outcome;
    try {
        std::optional<QString> damage;
        if (!forcedReason.isEmpty()) {
            damage = forcedReason;
        } else {
            damage = db::damageBeforeOpen(path);
        }
        if (!damage) {
            try {
                outcome.connection = openAndMigrate(path, outcome.logs);
            } catch (const db::SqliteError& e) {
                if (!db::isDamageCode(e.code())) throw;
                damage = QString::fromUtf8(e.what());
            }
        }
        if (damage) {
            rebuild(path, *damage, outcome);
        }
        replayOutboxJournal(*outcome.connection, path, outcome.logs);
    } catch (...) {
        outcome.connection.reset();
        outcome.error = std::current_exception();
    }
    return outcome;
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

void db::replayDbLogs(const DeferredLogs& logs) {
    ImLogger& logger = ImLogger::instance();
    for (const DeferredLog& log : logs) {
        switch (log.level) {
            case LogLevel::debug:
                logger.debug(kImDb, log.event, log.fields);
                break;
            case LogLevel::info:
                logger.info(kImDb, log.event, log.fields);
                break;
            case LogLevel::warn:
                logger.warn(kImDb, log.event, log.fields);
                break;
            case LogLevel::error:
                logger.error(kImDb, log.event, log.fields);
                break;
        }
    }
}

// One open that several callers wait for. Its waiters are resumed by the
// open's own end, also when the store closes under it (the open then fails),
// so that no caller stays suspended for good.
struct ImDatabase::PendingOpen {
    bool done = false;
    std::shared_ptr<DbHandle> handle;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Trivially destructible (see the note on awaiters in with_timeout.h).
    // The caller keeps the PendingOpen alive while it waits.
    struct Awaiter {
        PendingOpen* pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) { pending->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    void finish() {
        done = true;
        auto resuming = std::move(waiters);
        waiters.clear();
        for (std::coroutine_handle<> h : resuming) {
            h.resume();
        }
    }
};

ImDatabase& ImDatabase::instance() {
    static ImDatabase* database = new ImDatabase();  // lives for the process
    return *database;
}

ImDatabase::ImDatabase(QObject* parent)
    : QObject(parent),
      queue_(std::make_shared<SerialQueue>(QStringLiteral("ImDatabase"))),
      conversations_(*this),
      messages_(*this),
      groupFriends_(*this),
      outbox_(*this),
      moments_(*this) {}

ImDatabase::~ImDatabase() {
    handle_.reset();  // queues the close on the database thread
    // The queued jobs run to their end; every caller still awaiting an
    // answer resumes now, with an error, while the store is still whole
    // (and asks nothing more of it: a closed store fails every call at once).
    queue_->close();
}

QCoro::Task<std::shared_ptr<DbHandle>> ImDatabase::getDatabase() {
    if (handle_) {
        // A copy on purpose: QCoro's return_value(U&&) moves from an lvalue,
        // so "co_return handle_;" would empty the member.
        co_return std::shared_ptr<DbHandle>(handle_);
    }
    if (queue_->isClosed()) {
        throw QueueClosedError("the store is closed");
    }
    std::shared_ptr<PendingOpen> pending = pending_ ? pending_ : startOpen();
    co_await PendingOpen::Awaiter{pending.get()};
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
    co_return std::shared_ptr<DbHandle>(pending->handle);
}

std::shared_ptr<ImDatabase::PendingOpen> ImDatabase::startOpen() {
    auto pending = std::make_shared<PendingOpen>();
    pending_ = pending;
    spawn(runOpen(pending), QStringLiteral("ImDatabase open"));
    return pending;
}

QCoro::Task<void> ImDatabase::runOpen(std::shared_ptr<PendingOpen> pending) {
    try {
        std::shared_ptr<DbHandle> handle = co_await open();
        handle_ = handle;
        pending->handle = handle;
    } catch (...) {
        pending->error = std::current_exception();
    }
    // Forgotten before its waiters resume: one that asks again after a
    // failure starts a new open.
    if (pending_ == pending) {
        pending_.reset();
    }
    pending->finish();
}

QCoro::Task<std::shared_ptr<DbHandle>> ImDatabase::open() {
    if (currentUserId_.isEmpty()) {
        ImLogger::instance().warn(kImDb, QStringLiteral("open refused: no user"));
        throw DbStateError("Database accessed before user is set");
    }
    const QString fileName = db::databaseFileName(currentUserId_);
    const QString path = QDir(resolveDbDir()).filePath(fileName);
    const qint64 started = Clock::instance().monotonicMs();
    ImLogger::instance().info(kImDb, QStringLiteral("open start"),
                              {{QStringLiteral("dbName"), fileName}, {QStringLiteral("version"), db::kSchemaVersion}});
    const QString forcedReason = std::exchange(damageReason_, QString());
    auto job = [path, forcedReason] { return openOnDbThread(path, forcedReason); };
    OpenOutcome outcome = co_await queue_->run(std::move(job));
    db::replayDbLogs(outcome.logs);
    const qint64 durationMs = Clock::instance().monotonicMs() - started;
    if (outcome.error) {
        ImLogger::instance().error(
            kImDb, QStringLiteral("open failed"),
            {{QStringLiteral("error"), errorText(outcome.error)}, {QStringLiteral("durationMs"), durationMs}});
        std::rethrow_exception(outcome.error);
    }
    ImLogger::instance().info(
        kImDb, QStringLiteral("open done"),
        {{QStringLiteral("durationMs"), durationMs}, {QStringLiteral("schemaVersion"), db::kSchemaVersion}});
    auto handle = std::make_shared<DbHandle>(queue_, std::move(outcome.connection));
    QPointer<ImDatabase> self(this);
    DbHandle* raw = handle.get();
    handle->setDamageHandler([self, raw](const db::SqliteError& e) {
        if (self) self->onStoreDamaged(raw, QString::fromUtf8(e.what()));
    });
    handle->setKeptHandler([self, raw](const db::DbHandle::KeptReport& report) {
        if (self) self->onKeptWrites(raw, report);
    });
    if (outcome.rebuilt) {
        // Told after the open has handed the new file to its callers.
        QMetaObject::invokeMethod(this, &ImDatabase::storeRebuilt, Qt::QueuedConnection);
    }
    co_return handle;
}

QString ImDatabase::resolveDbDir() const {
    ChatSdk::instance();
    struct Candidate {
        const char* name;
        std::function<QString()> folder;
    };
    const Candidate candidates[] = {
        {"applicationSupport", [] { return supportDirectory(); }},
        // Never the temporary folder: the system empties it (at logout, at
        // restart), and the unsent messages and drafts of the file with it.
        {"applicationDocuments", [] { return QDir(documentsDirectory()).filePath(QStringLiteral("quorvane_db")); }},
    };
    bool first = true;
    for (const Candidate& candidate : candidates) {
        QString error;
        try {
            const QString folder = candidate.folder();
            if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
                throw FolderError("cannot create folder " + folder.toStdString());
            }
            if (!QFileInfo(folder).isDir()) {
                throw FolderError("not a folder: " + folder.toStdString());
            }
            if (!first) {
                // The user's file in another folder holds none of the rows
                // of the usual one: said plainly, so a "lost" history is
                // explained by the log.
                ImLogger::instance().warn(kImDb, QStringLiteral("resolveDbDir using fallback"),
                                          {{QStringLiteral("using"), QString::fromLatin1(candidate.name)}});
            }
            return folder;
        } catch (const platform::PlatformError& e) {
            error = QString::fromUtf8(e.what());
        } catch (const FolderError& e) {
            error = QString::fromUtf8(e.what());
        } catch (const std::system_error& e) {
            error = QString::fromUtf8(e.what());
        }
        ImLogger::instance().warn(
            kImDb, QStringLiteral("resolveDbDir fallback"),
            {{QStringLiteral("tried"), QString::fromLatin1(candidate.name)}, {QStringLiteral("error"), error}});
        first = false;
    }
    ImLogger::instance().error(kImDb, QStringLiteral("resolveDbDir refused"),
                               {{QStringLiteral("reason"), QStringLiteral("no lasting folder is usable")}});
    throw DbStateError("Unable to resolve a writable database directory");
}

void ImDatabase::onStoreDamaged(const db::DbHandle* handle, const QString& reason) {
    // Once per damaged file: the jobs already queued on it fail one after
    // another, and only the file still in use is rebuilt.
    if (handle != handle_.get() || healing_) {
        return;
    }
    healing_ = true;
    ImLogger::instance().error(kImDb, QStringLiteral("store damaged"), {{QStringLiteral("error"), reason}});
    spawn(heal(reason), QStringLiteral("ImDatabase heal"));
}

QCoro::Task<void> ImDatabase::heal(QString reason) {
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{healing_};
    co_await waitForPendingOpen();
    std::shared_ptr<DbHandle> damaged = std::move(handle_);
    handle_.reset();
    if (damaged) {
        try {
            co_await damaged->close();
        } catch (...) {
            // Closed with its object at the latest.
        }
    }
    if (currentUserId_.isEmpty()) {
        co_return;  // logged out meanwhile: the next login opens (and checks) the file
    }
    damageReason_ = reason;
    try {
        co_await getDatabase();
    } catch (const std::exception& e) {
        ImLogger::instance().error(kImDb, QStringLiteral("store rebuild failed"),
                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    }
}

void ImDatabase::onKeptWrites(const db::DbHandle* handle, const db::DbHandle::KeptReport& report) {
    for (const QString& error : report.givenUp) {
        ImLogger::instance().error(kImDb, QStringLiteral("kept write given up"), {{QStringLiteral("error"), error}});
    }
    if (handle != handle_.get()) {
        return;  // a file already closed: its last try was its close
    }
    const std::size_t before = std::exchange(keptWrites_, report.kept);
    if (report.kept == 0) {
        keptRetry_.cancel();
        if (before > 0) {
            ImLogger::instance().info(kImDb, QStringLiteral("kept writes written"),
                                      {{QStringLiteral("count"), static_cast<qint64>(before)}});
            // What landed late can change the lists and their counts.
            Q_EMIT unreadChanged();
        }
        return;
    }
    if (before == 0) {
        ImLogger::instance().warn(kImDb, QStringLiteral("write refused, kept"),
                                  {{QStringLiteral("error"), report.refusal}});
    }
    if (!diskFullTold_) {
        diskFullTold_ = true;
        Q_EMIT diskFull();
    }
    if (!keptRetry_.active()) {
        keptRetry_ = Clock::instance().singleShot(
            kKeptRetryMs, [this] { spawn(retryKeptWrites(), QStringLiteral("kept writes retry")); });
    }
}

QCoro::Task<void> ImDatabase::retryKeptWrites() {
    if (std::shared_ptr<DbHandle> handle = handle_) {
        co_await handle->retryKept();
    }
}

void ImDatabase::closeAtExit() {
    // A task still suspended at the end keeps the handle alive, and with it
    // the connection, past the queue's close: the close is queued now, not
    // when the last holder lets go, or the log stays beside a file that
    // lacks what it holds.
    if (handle_) handle_->closeWhenDone();
    handle_.reset();
    pending_.reset();
    queue_->close();  // and waits for it
}

QCoro::Task<void> ImDatabase::waitForPendingOpen() {
    if (std::shared_ptr<PendingOpen> pending = pending_) {
        co_await PendingOpen::Awaiter{pending.get()};  // its outcome is not ours to report
    }
}

QCoro::Task<void> ImDatabase::switchUser(QString userId) {
    if (userId.isEmpty()) {
        throw DbStateError("switchUser requires a non-empty userId");
    }
    if (userId == currentUserId_ && handle_) {
        co_return;
    }
    // A connection still being opened for the previous user becomes the one
    // that is closed below, so it is never leaked.
    co_await waitForPendingOpen();
    if (userId == currentUserId_ && handle_) {
        co_return;
    }
    std::shared_ptr<DbHandle> aside = std::move(handle_);
    handle_.reset();
    currentUserId_ = userId;
    ++userSessions_;
    // The previous file's kept writes had their last try at its close.
    diskFullTold_ = false;
    keptWrites_ = 0;
    keptRetry_.cancel();
    Q_EMIT userChanged(currentUserId_);
    if (aside) {
        co_await aside->close();
    }
    co_await getDatabase();
}

QCoro::Task<void> ImDatabase::closeForLogout() {
    co_await waitForPendingOpen();
    std::exception_ptr failure;
    if (std::shared_ptr<DbHandle> handle = std::move(handle_)) {
        handle_.reset();
        handle->closeReads();
        keptRetry_.cancel();
        keptWrites_ = 0;
        try {
            // Writes still kept get a last try while the file is open.
            co_await handle->retryKept();
            auto job = [](SqliteConnection& c) {
                // The friend cache belongs to the session; the rest stays
                // for the user's next login. The file is closed even when
                // emptying the cache fails.
                try {
                    c.execute(QStringLiteral("DELETE FROM friends"));
                } catch (...) {
                    c.close();
                    throw;
                }
                c.close();
            };
            co_await handle->run(std::move(job));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    currentUserId_.clear();
    pending_.reset();
    Q_EMIT userChanged(QString());
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ImDatabase::purgeLegacySharedDb() {
    try {
        const QDir dir(resolveDbDir());
        for (const char* name :
             {"quorvane_v2.db", "quorvane_v2.db-wal", "quorvane_v2.db-shm", "quorvane_v2.db-journal"}) {
            const QString fileName = QString::fromLatin1(name);
            const QString path = dir.filePath(fileName);
            const QFileInfo info(path);
            if (!info.exists()) {
                continue;
            }
            const qint64 size = info.size();
            QFile file(path);
            if (!file.remove()) {
                throw std::runtime_error("cannot delete " + fileName.toStdString() + ": " +
                                         file.errorString().toStdString());
            }
            ImLogger::instance().warn(kImDb, QStringLiteral("legacy shared db purged"),
                                      {{QStringLiteral("name"), fileName}, {QStringLiteral("sizeBytes"), size}});
        }
    } catch (const std::exception& e) {
        ImLogger::instance().error(kImDb, QStringLiteral("purge legacy shared db failed"),
                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    }
    co_return;
}

}  // namespace qv
