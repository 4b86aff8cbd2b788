#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "core/base/serial_queue.h"
#include "data/db/kept_writes.h"
#include "data/db/sqlite_connection.h"

namespace qv::db {

namespace detail {

// What a job on the database thread hands back: its value or its failure.
// Failures travel as exception_ptr so that the caller sees the original
// exception type (the thread pool would wrap it otherwise).
template <typename R>
struct Outcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template <>
struct Outcome<void> {
    std::exception_ptr error;
};

// What a write that may be kept hands back: its value when it was written,
// and the state of the kept writes after it.
template <typename R>
struct KeptOutcome {
    std::optional<R> value;
    std::size_t kept = 0;
    QString refusal;
    QStringList givenUp;
};

}  // namespace detail

class DbExclusiveLease;

// The open database of one user as the UI thread sees it: a connection that
// lives on the database thread. run() queues a function that receives the
// connection, runs it there and resumes the caller on its own thread with
// the result (or rethrows the failure). Jobs run in the order they were
// queued and never overlap.
//
// Callers bind the function to a named variable before the co_await
// (auto job = [...](SqliteConnection& c) {...}; co_await db->run(std::move(job));):
// GCC 12 destroys a lambda (or any aggregate) temporary of a co_await
// expression twice, which its captures do not survive.
//
// An exclusive lease (lease()) keeps every other caller's jobs waiting on
// the UI side while its holder runs several jobs with awaits in between,
// so a transaction can span them.
class DbHandle : public std::enable_shared_from_this<DbHandle> {
public:
    DbHandle(std::shared_ptr<SerialQueue> queue, std::shared_ptr<SqliteConnection> connection);
    ~DbHandle();
    DbHandle(const DbHandle&) = delete;
    DbHandle& operator=(const DbHandle&) = delete;

    const QString& path() const { return path_; }

    // Told (on the caller's thread) when a job failed because the file is
    // damaged, before the failure reaches the job's caller.
    void setDamageHandler(std::function<void(const SqliteError&)> handler) { onDamage_ = std::move(handler); }

    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
        while (exclusiveHeld_) {
            co_await TurnAwaiter{this};
        }
        co_return co_await runNow(std::move(fn));
    }

    // A read on the caller's thread, through a read-only connection of the
    // handle's own, without the hand-over to the database thread and back:
    // for the small windows a page reads again and again. Only while no job
    // of this handle waits or runs and no lease is held, so that the read
    // sees every write started before it, as a queued one would (a write
    // the caller awaited has committed, and the engine's log shows a commit
    // to every later read). Otherwise, and when the read connection cannot
    // be had, it is queued like run(). Never for writes: fn gets a
    // connection that refuses them.
    template <typename F>
    auto read(F fn) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
        using R = std::invoke_result_t<F&, SqliteConnection&>;
        static_assert(!std::is_void_v<R>, "a read answers what it read");
        if (SqliteConnection* reader = readerNow()) {
            std::optional<R> value;
            try {
                value.emplace(fn(*reader));
            } catch (const SqliteError& e) {
                // A writer holding the log's index for a moment: the
                // database thread waits for it instead of this one.
                if (!isBusyCode(e.code())) {
                    reportDamage(std::current_exception());
                    throw;
                }
            }
            if (value) {
                // The caller goes on in a later turn of its event loop, as
                // after a queued read: code that awaits a read never goes on
                // inside the call that started it.
                const WaitingForTurn waiting;
                auto later = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(later);
                co_return std::move(*value);
            }
        }
        co_return co_await run(std::move(fn));
    }

    // Reads done on their caller's thread whose callers wait for the next
    // turn of their event loop, in every handle of the process. An owner that
    // stops its loop for good (a test's end) turns it until none is left, so
    // that no caller stays suspended past it.
    static int readsWaitingForTheirTurn() { return waitingForTurn_.load(); }

    // Closes the read connection: later reads are queued, and fail with
    // every other job once the connection is closed. Before the close of the
    // connection itself, so that the close is the file's last one and folds
    // the log into it.
    void closeReads();

    // The state of the kept writes after a write or a retry: how many wait,
    // the refusal that made one wait (empty when none did) and the kept
    // writes given up for another error.
    struct KeptReport {
        std::size_t kept = 0;
        QString refusal;
        QStringList givenUp;
    };
    // Told (on the caller's thread) after every runKeeping and retryKept.
    void setKeptHandler(std::function<void(const KeptReport&)> handler) { onKept_ = std::move(handler); }

    // A write that the disk may refuse for want of space without losing it:
    // the writes kept before go first, in order; when the disk refuses
    // (this one, or the kept ones again), the write is kept behind them and
    // the answer is empty. It is written later, by the next write or by
    // retryKept. A failure of another kind, or a refusal once KeptWrites is
    // at its bound, reaches the caller as with run(). fn must be copyable
    // and must leave nothing half-written when it fails (one transaction or
    // one statement), since it runs again.
    template <typename F>
    auto runKeeping(F fn) -> QCoro::Task<std::optional<std::invoke_result_t<F&, SqliteConnection&>>> {
        using R = std::invoke_result_t<F&, SqliteConnection&>;
        static_assert(!std::is_void_v<R>, "a kept write answers a value (true when it has no other)");
        std::shared_ptr<KeptWrites> kept = kept_;
        auto job = [kept, fn = std::move(fn)](SqliteConnection& c) mutable {
            detail::KeptOutcome<R> o;
            const auto keepIt = [&kept, &fn, &o](const QString& refusal) {
                o.refusal = refusal;
                return kept->keep([again = fn](SqliteConnection& later) mutable { (void)again(later); });
            };
            if (!kept->replay(c)) {
                // Still refused: this one waits behind the others, so that
                // the writes land in the order they were made.
                if (!keepIt(QStringLiteral("earlier writes still refused"))) {
                    throw SqliteError(kDiskFullCode,
                                      QStringLiteral("the disk is full and the store keeps no more writes"));
                }
            } else {
                try {
                    o.value.emplace(fn(c));
                } catch (const SqliteError& e) {
                    if (!isRefusedWriteCode(e.code()) || !keepIt(QString::fromUtf8(e.what()))) {
                        throw;
                    }
                }
            }
            o.kept = kept->size();
            o.givenUp = kept->takeGivenUp();
            return o;
        };
        detail::KeptOutcome<R> outcome = co_await run(std::move(job));
        if (onKept_) {
            onKept_(KeptReport{outcome.kept, outcome.refusal, outcome.givenUp});
        }
        co_return std::move(outcome.value);
    }

    // Writes the kept writes again, in order, as far as the disk takes them.
    QCoro::Task<void> retryKept();

    // Waits until no other lease is held, then holds one until the lease is
    // destroyed.
    QCoro::Task<DbExclusiveLease> lease();

    // Closes the connection after the jobs queued before; later jobs fail.
    QCoro::Task<void> close();
    // The same at the process's end, without waiting: queued at once,
    // however many tasks still hold the handle, so that the write-ahead log
    // is folded into the file before the process goes.
    void closeWhenDone();

private:
    friend class DbExclusiveLease;

    struct WaitingForTurn {
        WaitingForTurn() { ++waitingForTurn_; }
        ~WaitingForTurn() { --waitingForTurn_; }
        WaitingForTurn(const WaitingForTurn&) = delete;
        WaitingForTurn& operator=(const WaitingForTurn&) = delete;
    };
    static inline std::atomic<int> waitingForTurn_{0};

    // Trivially destructible (see the note on awaiters in with_timeout.h).
    struct TurnAwaiter {
        DbHandle* handle;
        bool await_ready() const noexcept { return !handle->exclusiveHeld_; }
        void await_suspend(std::coroutine_handle<> h) { handle->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };

    template <typename F>
    auto runNow(F fn) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
        using R = std::invoke_result_t<F&, SqliteConnection&>;
        std::shared_ptr<SqliteConnection> connection = connection_;
        auto job = [connection, fn = std::move(fn)]() mutable {
            detail::Outcome<R> o;
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(*connection);
                } else {
                    o.value.emplace(fn(*connection));
                }
            } catch (...) {
                o.error = std::current_exception();
            }
            return o;
        };
        // Counted until the caller is back (or its frame is gone, which may
        // outlive the handle): reads on the caller's thread wait behind it.
        struct InFlight {
            std::shared_ptr<std::size_t> count;
            explicit InFlight(std::shared_ptr<std::size_t> c) : count(std::move(c)) { ++*count; }
            ~InFlight() { --*count; }
        } inFlight{jobsInFlight_};
        detail::Outcome<R> outcome = co_await queue_->run(std::move(job));
        if (outcome.error) {
            reportDamage(outcome.error);
            std::rethrow_exception(outcome.error);
        }
        if constexpr (!std::is_void_v<R>) {
            co_return std::move(*outcome.value);
        }
    }

    void releaseExclusive();
    void reportDamage(const std::exception_ptr& error) const;
    static bool isBusyCode(int code);
    // The read connection when a read may use it now (opened on first use),
    // else null.
    SqliteConnection* readerNow();

    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<SqliteConnection> connection_;
    QString path_;
    std::function<void(const SqliteError&)> onDamage_;
    std::function<void(const KeptReport&)> onKept_;
    // Touched only by jobs on the database thread.
    std::shared_ptr<KeptWrites> kept_ = std::make_shared<KeptWrites>();
    bool exclusiveHeld_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
    // Jobs queued or running whose callers have not resumed yet.
    std::shared_ptr<std::size_t> jobsInFlight_ = std::make_shared<std::size_t>(0);
    // Lives on the caller's thread, as reads through it do.
    std::unique_ptr<SqliteConnection> reader_;
    bool readsClosed_ = false;
};

// Sole use of a DbHandle until destroyed. Move-only.
class DbExclusiveLease {
public:
    DbExclusiveLease() = default;
    explicit DbExclusiveLease(std::shared_ptr<DbHandle> handle) : handle_(std::move(handle)) {}
    DbExclusiveLease(DbExclusiveLease&& other) noexcept : handle_(std::move(other.handle_)) {}
    DbExclusiveLease& operator=(DbExclusiveLease&& other) noexcept;
    DbExclusiveLease(const DbExclusiveLease&) = delete;
    DbExclusiveLease& operator=(const DbExclusiveLease&) = delete;
    ~DbExclusiveLease() { release(); }

    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
        return handle_->runNow(std::move(fn));
    }
    void release();

private:
    std::shared_ptr<DbHandle> handle_;
};

}  // namespace qv::db
