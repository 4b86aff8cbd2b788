#pragma once

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace qv {

// Ordered background work on one dedicated thread: jobs run one at a time,
// in the order they were queued, and a coroutine that awaits run() resumes
// on its own thread. Used where work must never interleave (one file's
// appends, one database connection).
class SerialQueue {
public:
    explicit SerialQueue(const QString& name = QString());
    ~SerialQueue();  // waits for queued jobs to finish
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues fn; the future completes with its result (or its exception).
    template <typename F>
    auto submit(F fn) -> QFuture<std::invoke_result_t<F>> {
        return QtConcurrent::run(&pool_, std::move(fn));
    }

    // Queues fn and resumes the caller with its result; an exception thrown
    // by fn is rethrown in the caller.
    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        QFuture<R> future = submit(std::move(fn));
        co_await future;
        if constexpr (std::is_void_v<R>) {
            future.waitForFinished();  // rethrows a stored exception
            co_return;
        } else {
            co_return future.result();
        }
    }

    // Blocks until every job queued so far has run.
    void drain();

private:
    QThreadPool pool_;
};

}  // namespace qv
