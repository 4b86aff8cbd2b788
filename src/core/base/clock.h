#pragma once

#include <QtGlobal>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

// A handle on a scheduled timer. Destroying or cancelling it stops the timer;
// a handle that was never scheduled is inactive. Move-only, so an owner that
// dies takes its timers with it.
class Timer {
public:
    struct State {
        bool active = true;
        std::function<void()> stop;  // set by the clock that scheduled the timer
    };

    Timer() = default;
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { cancel(); }

    void cancel();
    bool active() const { return state_ && state_->active; }

private:
    std::shared_ptr<State> state_;
};

// Time and timers for the whole client. Production code asks Clock::instance()
// instead of the system so that tests can drive time by hand: nothing in a test
// waits for a real 30 s, 5 min or 24 h.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // A steady clock for durations; its origin is arbitrary.
    virtual qint64 monotonicMs() const = 0;

    // Runs fn once after ms on the calling thread's event loop.
    [[nodiscard]] virtual Timer singleShot(qint64 ms, std::function<void()> fn) = 0;
    // Runs fn every ms until the handle is cancelled or destroyed.
    [[nodiscard]] virtual Timer repeating(qint64 ms, std::function<void()> fn) = 0;

    // Resumes the awaiting coroutine after ms.
    QCoro::Task<void> sleep(qint64 ms);

    // The process's clock: the system clock unless a test installed another.
    static Clock& instance();
    // Installs a clock (nullptr restores the system clock). The caller keeps
    // ownership and must outlive every timer it scheduled.
    static void setInstance(Clock* clock);
};

// The real clock, on QTimer.
class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    Timer singleShot(qint64 ms, std::function<void()> fn) override;
    Timer repeating(qint64 ms, std::function<void()> fn) override;
};

// A clock for tests: time stands still until advance() moves it. Due timers
// fire in order of their due time (ties in the order they were scheduled),
// each seeing nowMs() equal to its own due time, so a coroutine that sleeps
// 24 h resumes as soon as the test advances past that point.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);
    ~ManualClock() override;

    qint64 nowMs() const override { return now_; }
    qint64 monotonicMs() const override { return now_ - start_; }
    Timer singleShot(qint64 ms, std::function<void()> fn) override;
    Timer repeating(qint64 ms, std::function<void()> fn) override;

    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Sets the wall clock without firing timers (a jump of the system time).
    void setNowMs(qint64 ms) { now_ = ms; }
    // Number of timers still scheduled.
    int pendingTimers() const { return static_cast<int>(queue_.size()); }

private:
    struct Entry {
        qint64 interval;  // 0 for single-shot timers
        std::function<void()> fn;
        std::shared_ptr<Timer::State> state;
    };
    using Key = std::pair<qint64, quint64>;  // due time, sequence

    Timer schedule(qint64 due, qint64 interval, std::function<void()> fn);

    qint64 start_;
    qint64 now_;
    quint64 sequence_ = 0;
    std::map<Key, Entry> queue_;
};

// Installs a clock for the life of a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock* clock) { Clock::setInstance(clock); }
    ~ScopedClock() { Clock::setInstance(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace qv
