#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// The result of one operation that several coroutines wait for: the first
// caller starts it, later callers await the same outcome (single flight).
template <typename T>
class SharedFlight {
public:
    void resolve(T value) {
        value_.emplace(std::move(value));
        finish();
    }
    void fail(std::exception_ptr error) {
        error_ = std::move(error);
        finish();
    }
    bool isDone() const { return done_; }

    // Trivially destructible, as every awaiter here: GCC 12 may destroy the
    // temporary awaiter of a co_await expression twice. The caller keeps the
    // flight alive (a local shared_ptr) while it waits.
    struct Awaiter {
        SharedFlight* flight;
        bool await_ready() const noexcept { return flight->done_; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters_.push_back(h); }
        T await_resume() const {
            if (flight->error_) {
                std::rethrow_exception(flight->error_);
            }
            return *flight->value_;
        }
    };

    Awaiter wait() { return Awaiter{this}; }

private:
    void finish() {
        done_ = true;
        // A resumed waiter may drop the last reference to this flight.
        auto waiters = std::move(waiters_);
        for (auto h : waiters) {
            h.resume();
        }
    }

    std::optional<T> value_;
    std::exception_ptr error_;
    bool done_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace qv
