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

    template <typename R>
    class Pending;

    // Queues fn at once (this is not a coroutine, so fn is never passed by
    // value into a coroutine frame) and returns what the caller awaits for
    // its result. Name the result, then await it:
    //     auto pending = queue.enqueue(job);
    //     R value = co_await pending;
    // An exception thrown by fn is rethrown in the caller; QueueClosedError
    // when the queue is closed, or closes before the answer reached the
    // caller. Unlike a future awaited through submit(), a caller is resumed
    // even when the queue goes away first, so its frame is always freed.
    template <typename F>
    auto enqueue(F fn) -> Pending<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto answer = std::make_shared<Answer<R>>();
        if (closed_) {
            answer->answered = true;
            answer->error = std::make_exception_ptr(QueueClosedError("the queue is closed"));
            return Pending<R>(std::move(answer));
        }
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
        return Pending<R>(std::move(answer));
    }

    // The coroutine form of enqueue().
    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
        auto pending = enqueue(std::move(fn));
        co_return co_await pending;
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

// Awaited as a named local (see enqueue()); awaiting it twice is not allowed.
template <typename R>
class SerialQueue::Pending {
public:
    explicit Pending(std::shared_ptr<Answer<R>> answer) : answer_(std::move(answer)) {}

    bool await_ready() const noexcept { return answer_->answered; }
    void await_suspend(std::coroutine_handle<> h) noexcept { answer_->handle = h; }
    R await_resume() {
        if (answer_->error) {
            std::rethrow_exception(answer_->error);
        }
        if constexpr (!std::is_void_v<R>) {
            return std::move(*answer_->value);
        }
    }

private:
    std::shared_ptr<Answer<R>> answer_;
};

}  // namespace qv
