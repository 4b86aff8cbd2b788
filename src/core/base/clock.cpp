/*
 * Runs callbacks after a delay, either on QTimer or on a queue moved by hand, behind one handle
 * type. Scheduling creates a state that the handle owns and the clock's side refers to; cancelling
 * clears its active flag and calls the stop function the clock left there, which removes the timer
 * at its source. A coroutine's sleep is a single shot whose callback resumes it.
 */
#include "core/base/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace qv {

// The timer held so far is cancelled first; just dropping its state would leave the QTimer ticking
// or the queue entry due to fire.
Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void Timer::cancel() {
    if (!state_) {
        return;
    }
    if (state_->active) {
        state_->active = false;
        if (state_->stop) {
            auto stop = std::move(state_->stop);
            stop();
        }
    }
    state_.reset();
}

namespace {

Clock*& installedClock() {
    static Clock* clock = nullptr;
    return clock;
}

// Trivially destructible on purpose: GCC 12 destroys a temporary awaiter of
// a co_await expression twice. The timer lives in the coroutine frame.
struct SleepAwaiter {
    Clock* clock;
    qint64 ms;
    Timer* timer;

    // Even sleep(0) suspends, and resumes from a timer callback.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        *timer = clock->singleShot(ms, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> Clock::sleep(qint64 ms) {
    // Destroying the suspended coroutine's frame destroys this handle too, which cancels the shot,
    // so a dead coroutine is not resumed.
    Timer timer;
    co_await SleepAwaiter{this, ms, &timer};
}

Clock& Clock::instance() {
    static SystemClock system;
    Clock* clock = installedClock();
    return clock ? *clock : system;
}

// Timers already scheduled stay with the clock that made them.
void Clock::setInstance(Clock* clock) { installedClock() = clock; }

// ---- SystemClock

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const {
    // Time counts from the first call, which returns about 0.
    static QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

namespace {

Timer startQTimer(qint64 ms, bool single, std::function<void()> fn) {
    auto state = std::make_shared<Timer::State>();
    QPointer<QTimer> timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(single);
    // QTimer takes an int, so a negative delay becomes 0 and one of 30 days is cut to
    // 2,147,483,647 ms, about 24.8 days.
    timer->setInterval(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    // Held weakly, so a tick after the handle is gone finds no state and does nothing.
    std::weak_ptr<Timer::State> weak = state;
    QObject::connect(timer, &QTimer::timeout, timer, [weak, single, fn = std::move(fn), timer] {
        auto s = weak.lock();
        if (!s || !s->active) {
            return;
        }
        // A single shot is finished before fn runs: its handle reads inactive inside the callback,
        // and cancelling there does nothing. The timer is still emitting its signal, hence
        // deleteLater.
        if (single) {
            s->active = false;
            s->stop = nullptr;
            timer->deleteLater();
        }
        fn();
    });
    state->stop = [timer] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    };
    timer->start();
    return Timer(std::move(state));
}

}  // namespace

Timer SystemClock::singleShot(qint64 ms, std::function<void()> fn) { return startQTimer(ms, true, std::move(fn)); }

Timer SystemClock::repeating(qint64 ms, std::function<void()> fn) {
    return startQTimer(std::max<qint64>(ms, 1), false, std::move(fn));
}

// ---- ManualClock

ManualClock::ManualClock(qint64 startMs) : start_(startMs), now_(startMs) {}

ManualClock::~ManualClock() {
    // Handles that outlive the clock must not call back into it.
    for (auto& [key, entry] : queue_) {
        entry.state->stop = nullptr;
        entry.state->active = false;
    }
}

Timer ManualClock::schedule(qint64 due, qint64 interval, std::function<void()> fn) {
    auto state = std::make_shared<Timer::State>();
    // Without the sequence, two timers due at the same millisecond would share a key and emplace
    // would drop the second.
    const Key key{due, sequence_++};
    queue_.emplace(key, Entry{interval, std::move(fn), state});
    state->stop = [this, key] { queue_.erase(key); };
    return Timer(std::move(state));
}

Timer ManualClock::singleShot(qint64 ms, std::function<void()> fn) {
    return schedule(now_ + std::max<qint64>(ms, 0), 0, std::move(fn));
}

Timer ManualClock::repeating(qint64 ms, std::function<void()> fn) {
    // At least 1, because an interval of 0 marks a single shot.
    const qint64 interval = std::max<qint64>(ms, 1);
    return schedule(now_ + interval, interval, std::move(fn));
}

// The front of the queue is read afresh on each pass, so timers added by a callback also fire if
// due by the target. With a repeating timer of 100 set at time 0, advance(250) fires at 100 and
// 200, ends at 250 and leaves the next at 300.
void ManualClock::advance(qint64 ms) {
    const qint64 target = now_ + std::max<qint64>(ms, 0);
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        auto node = queue_.extract(queue_.begin());
        Entry entry = std::move(node.mapped());
        now_ = node.key().first;
        if (!entry.state->active) {
            continue;
        }
        if (entry.interval > 0) {
            // Re-arm before firing so that the callback may cancel it.
            const Key key{now_ + entry.interval, sequence_++};
            // The timer now sits under a new key, and the old stop function would erase one no
            // longer queued.
            entry.state->stop = [this, key] { queue_.erase(key); };
            auto fn = entry.fn;
            queue_.emplace(key, Entry{entry.interval, entry.fn, entry.state});
            fn();
        } else {
            entry.state->active = false;
            entry.state->stop = nullptr;
            entry.fn();
        }
        // Let work posted by the callback (queued signals, deleteLater) run
        // before the next timer fires, as it would on a real event loop.
        if (QCoreApplication::instance()) {
            QCoreApplication::sendPostedEvents();
        }
    }
    now_ = target;
}

}  // namespace qv
