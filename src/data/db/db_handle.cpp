#include "data/db/db_handle.h"

#include "data/db/store_repair.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QMetaObject>

#include "core/logging/im_logger.h"
#include "data/db/db_log_categories.h"

namespace qv::db {

DbHandle::DbHandle(std::shared_ptr<SerialQueue> queue, std::shared_ptr<SqliteConnection> connection)
    : queue_(std::move(queue)), connection_(std::move(connection)), path_(connection_->path()) {}

DbHandle::~DbHandle() {
    closeReads();
    // The connection is closed on its own thread, after the jobs queued
    // before: nothing that still runs there loses it half-way.
    // Writes still kept get a last try before the file is closed.
    if (connection_ && queue_) {
        queue_->submit([connection = std::move(connection_), kept = kept_] {
            if (connection->isOpen()) {
                kept->replay(*connection);
            }
            connection->close();
        });
    }
}

QCoro::Task<DbExclusiveLease> DbHandle::lease() {
    std::shared_ptr<DbHandle> self = shared_from_this();
    while (exclusiveHeld_) {
        co_await TurnAwaiter{this};
    }
    exclusiveHeld_ = true;
    co_return DbExclusiveLease(self);
}

void DbHandle::closeReads() {
    readsClosed_ = true;
    reader_.reset();
}

bool DbHandle::isBusyCode(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

SqliteConnection* DbHandle::readerNow() {
    if (readsClosed_ || *jobsInFlight_ > 0 || exclusiveHeld_ || queue_->isClosed()) {
        return nullptr;
    }
    if (!reader_) {
        try {
            reader_ = std::make_unique<SqliteConnection>(path_, SqliteConnection::Access::readOnly);
            // Never a wait on the caller's thread: a busy file sends the
            // read to the database thread instead.
            reader_->execute(QStringLiteral("PRAGMA busy_timeout=0"));
        } catch (const std::exception& e) {
            // The queued reads serve as before.
            reader_.reset();
            readsClosed_ = true;
            ImLogger::instance().warn(db_log::kImDb, QStringLiteral("read connection unavailable"),
                                      {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
            return nullptr;
        }
    }
    return reader_.get();
}

void DbHandle::closeWhenDone() {
    closeReads();
    if (connection_ && queue_) {
        queue_->submit([connection = connection_, kept = kept_] {
            if (connection->isOpen()) {
                kept->replay(*connection);
            }
            connection->close();
        });
    }
}

QCoro::Task<void> DbHandle::retryKept() {
    std::shared_ptr<KeptWrites> kept = kept_;
    auto job = [kept](SqliteConnection& c) {
        kept->replay(c);
        return KeptReport{kept->size(), QString(), kept->takeGivenUp()};
    };
    const KeptReport report = co_await run(std::move(job));
    if (onKept_) {
        onKept_(report);
    }
}

QCoro::Task<void> DbHandle::close() {
    closeReads();
    std::shared_ptr<KeptWrites> kept = kept_;
    auto job = [kept](SqliteConnection& connection) {
        if (connection.isOpen()) {
            kept->replay(connection);
        }
        connection.close();
    };
    co_await run(std::move(job));
}

void DbHandle::reportDamage(const std::exception_ptr& error) const {
    if (!onDamage_) return;
    try {
        std::rethrow_exception(error);
    } catch (const SqliteError& e) {
        if (isDamageCode(e.code())) onDamage_(e);
    } catch (...) {
    }
}

void DbHandle::releaseExclusive() {
    exclusiveHeld_ = false;
    std::deque<std::coroutine_handle<>> waiting;
    waiting.swap(waiters_);
    // Waiters resume from the event loop, not from inside the releasing
    // coroutine (which may be in the middle of destroying its frame); each
    // one checks again, so a lease taken in between keeps the others waiting.
    // A closed store resumes them at once: they fail at their next job, and
    // no event loop may run again to resume them later.
    for (std::coroutine_handle<> h : waiting) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && !queue_->isClosed()) {
            QMetaObject::invokeMethod(
                app, [h] { h.resume(); }, Qt::QueuedConnection);
        } else {
            h.resume();
        }
    }
}

DbExclusiveLease& DbExclusiveLease::operator=(DbExclusiveLease&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::move(other.handle_);
    }
    return *this;
}

void DbExclusiveLease::release() {
    if (auto handle = std::exchange(handle_, nullptr)) {
        handle->releaseExclusive();
    }
}

}  // namespace qv::db
