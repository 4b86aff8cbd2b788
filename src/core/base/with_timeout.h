#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace qv {

namespace detail {

template <typename T>
struct TimeoutState {
    bool finished = false;  // the caller has been answered (result or bound)
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    Timer timer;

    void settle() {
        if (finished) {
            return;
        }
        finished = true;
        timer.cancel();
        if (auto h = std::exchange(waiter, nullptr)) {
            h.resume();
        }
    }
};

template <typename T>
QCoro::Task<void> runForTimeout(QCoro::Task<T> task, std::shared_ptr<TimeoutState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T result = co_await std::move(task);
            if (!state->finished) {
                state->value.emplace(std::move(result));
            }
        }
    } catch (...) {
        if (!state->finished) {
            state->error = std::current_exception();
        }
    }
    // A result that arrives after the bound has nobody to go to: dropped.
    state->settle();
}

// Trivially destructible on purpose: GCC 12 destroys a temporary awaiter of
// a co_await expression twice, which a non-trivial member would not survive.
template <typename T>
struct TimeoutAwaiter {
    TimeoutState<T>* state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    void await_resume() const noexcept {}
};

template <>
struct TimeoutState<void> {
    bool finished = false;
    bool completed = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    Timer timer;
    std::optional<bool> value;  // unused; keeps the awaiter generic

    void settle() {
        if (finished) {
            return;
        }
        finished = true;
        timer.cancel();
        if (auto h = std::exchange(waiter, nullptr)) {
            h.resume();
        }
    }
};

template <typename T>
std::shared_ptr<TimeoutState<T>> startWithTimeout(QCoro::Task<T> task, qint64 ms) {
    auto state = std::make_shared<TimeoutState<T>>();
    std::weak_ptr<TimeoutState<T>> weak = state;
    state->timer = Clock::instance().singleShot(ms, [weak] {
        if (auto s = weak.lock()) {
            s->settle();
        }
    });
    runForTimeout<T>(std::move(task), state);
    return state;
}

}  // namespace detail

// Waits for task at most ms (on Clock::instance()). Answers its result, or
// nullopt when the bound came first; a failure before the bound is rethrown.
// The task is not cancelled: it runs on, and whatever it answers late is
// dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, qint64 ms) {
    auto state = detail::startWithTimeout<T>(std::move(task), ms);
    co_await detail::TimeoutAwaiter<T>{state.get()};
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    co_return std::move(state->value);
}

// The same for a task without a result: true when it finished in time.
inline QCoro::Task<bool> withTimeout(QCoro::Task<void> task, qint64 ms) {
    auto state = std::make_shared<detail::TimeoutState<void>>();
    std::weak_ptr<detail::TimeoutState<void>> weak = state;
    state->timer = Clock::instance().singleShot(ms, [weak] {
        if (auto s = weak.lock()) {
            s->settle();
        }
    });
    [](QCoro::Task<void> t, std::shared_ptr<detail::TimeoutState<void>> s) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
            if (!s->finished) {
                s->completed = true;
            }
        } catch (...) {
            if (!s->finished) {
                s->error = std::current_exception();
            }
        }
        s->settle();
    }(std::move(task), state);
    co_await detail::TimeoutAwaiter<void>{state.get()};
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    co_return state->completed;
}

}  // namespace qv
