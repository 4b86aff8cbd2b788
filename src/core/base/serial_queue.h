#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <qcoro/qcorofuture.h>  // callers await the futures of submit()
#include <qcoro/qcorotask.h>

namespace qv {

// What a caller still awaiting run() receives when the queue closes, and
// what run() answers at once on a closed queue.
class QueueClosedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ordered background work on one dedicated thread: jobs run one at a time,
// in the order they were queued, and a coroutine that awaits run() resumes
// on the thread that created the queue (run() is awaited there only). Used
// where work must never interleave (one file's appends, one database
// connection).
class SerialQueue {
public:
    explicit SerialQueue(const QString& name = QString());
    ~SerialQueue();  // closes the queue (see close())
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues fn; the future completes with its result (or its exception).
    template <typename F>
    auto submit(F fn) -> QFuture<std::invoke_result_t<F>> {
        return QtConcurrent::run(&pool_, std::move(fn));
    }

    // Queues fn and resumes the caller with its result; an exception thrown
    // by fn is rethrown in the caller. Throws QueueClosedError when the
    // queue is closed, or closes before the answer reached the caller.
    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        if (closed_) {
            throw QueueClosedError("the queue is closed");
        }
        auto answer = std::make_shared<Answer<R>>();
        waiting_.push_back(answer);
        std::shared_ptr<Answer<R>> slot = answer;
        auto job = [this, slot, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    slot->value.emplace(fn());
                }
            } catch (...) {
                slot->error = std::current_exception();
            }
            post(std::move(slot));
        };
        (void)QtConcurrent::run(&pool_, std::move(job));
        co_await AnswerAwaiter{answer.get()};
        if (answer->error) {
            std::rethrow_exception(answer->error);
        }
        if constexpr (!std::is_void_v<R>) {
            co_return std::move(*answer->value);
        }
    }

    // Blocks until every job queued so far has run.
    void drain();

    // Lets the jobs queued so far run to their end, then resumes every
    // caller still awaiting run() with QueueClosedError, at once and on this
    // thread; later run() calls fail at once. A caller is never left
    // suspended for good (its coroutine frame would never be freed).
    void close();
    bool isClosed() const { return closed_; }

private:
    struct Waiting {
        virtual ~Waiting() = default;
        std::coroutine_handle<> handle;
        bool answered = false;
        std::exception_ptr error;
    };
    template <typename R>
    struct Answer : Waiting {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    };
    // Trivially destructible (see the note on awaiters in with_timeout.h).
    struct AnswerAwaiter {
        Waiting* waiting;
        bool await_ready() const noexcept { return waiting->answered; }
        void await_suspend(std::coroutine_handle<> h) noexcept { waiting->handle = h; }
        void await_resume() const noexcept {}
    };

    // From the worker thread: hands the answer to the creating thread.
    void post(std::shared_ptr<Waiting> waiting);
    // On the creating thread: resumes the caller unless close() did.
    void deliver(const std::shared_ptr<Waiting>& waiting);

    QThreadPool pool_;
    // Lives on the creating thread; answers are delivered through its events.
    std::unique_ptr<QObject> context_;
    std::vector<std::shared_ptr<Waiting>> waiting_;
    bool closed_ = false;
};

}  // namespace qv
