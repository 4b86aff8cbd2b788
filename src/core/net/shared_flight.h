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

    struct Awaiter {
        std::shared_ptr<SharedFlight> flight;
        bool await_ready() const noexcept { return flight->done_; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters_.push_back(h); }
        T await_resume() const {
            if (flight->error_) {
                std::rethrow_exception(flight->error_);
            }
            return *flight->value_;
        }
    };

    static Awaiter wait(std::shared_ptr<SharedFlight> flight) { return Awaiter{std::move(flight)}; }

private:
    void finish() {
        done_ = true;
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
