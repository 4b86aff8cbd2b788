/*
 * Exercises the asynchronous building blocks of core/base: bounded waits, detached tasks, the
 * serial worker queue and the life guard. The timing tests install a ManualClock through
 * ScopedClock, start a coroutine and then move time by hand, so they need no real waiting. The
 * coroutines report through references to locals of the test, so those locals must outlive the
 * last resumption. The queue tests use a real second thread instead and meet it again through
 * drain(), runTask() or close().
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/life_guard.h"
#include "core/base/serial_queue.h"
#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "support/test_support.h"

namespace qv {
namespace {

// Puts back the earlier print function when it is destroyed. The installed lambda holds this, so
// the object must stay where it was built for as long as lines may be printed.
class CapturedConsole {
public:
    CapturedConsole() {
        previous_ = setDebugConsolePrint([this](const QString& l) { lines.append(l); });
    }
    ~CapturedConsole() { setDebugConsolePrint(previous_); }
    QStringList lines;

private:
    DebugPrintFn previous_;
};

QCoro::Task<int> answerAfter(qint64 ms, int value) {
    co_await Clock::instance().sleep(ms);
    co_return value;
}

// The co_await makes this a coroutine, so the exception is kept in the task and comes out where
// the task is awaited, not at the call.
QCoro::Task<int> failAfter(qint64 ms) {
    co_await Clock::instance().sleep(ms);
    throw std::runtime_error("boom");
}

// expected holds the task's value when the task wins and nullopt when the bound comes first.
struct TimeoutCase {
    qint64 taskMs;
    qint64 boundMs;
    std::optional<int> expected;
};

class WithTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(WithTimeoutTest, AnswersResultOrNulloptAtTheBound) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    const TimeoutCase c = GetParam();
    bool returned = false;
    std::optional<int> got;
    // The lambda captures nothing and takes its state as parameters: the closure dies at the end
    // of this statement, while parameters live on in the coroutine frame.
    [](TimeoutCase c, bool& r, std::optional<int>& g) -> QCoro::Task<void> {
        g = co_await withTimeout(answerAfter(c.taskMs, 5), c.boundMs);
        r = true;
    }(c, returned, got);
    // Moves to whichever comes first: {100, 2000} stops at 100 with the answer, {8000, 2000} at
    // 2000 with the cut, and {0, 2000} does not move at all.
    clock.advance(std::min(c.taskMs, c.boundMs));
    EXPECT_TRUE(returned);
    EXPECT_EQ(got, c.expected);
    // The task finishes late (or has finished): nothing happens to the caller.
    clock.advance(std::max(c.taskMs, c.boundMs));
    EXPECT_EQ(got, c.expected);
    // The clock has now passed both times, for example 2000 + 8000 = 10000 for {8000, 2000}, so
    // neither the bound nor the losing sleep may leave a timer behind.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bounds, WithTimeoutTest,
                         ::testing::Values(TimeoutCase{100, 2000, 5}, TimeoutCase{8000, 2000, std::nullopt},
                                           TimeoutCase{0, 2000, 5}));

TEST(WithTimeout, FailureBeforeTheBoundIsRethrownAndLateFailureIsDropped) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    int outcome = 0;  // 1 value, 2 timed out, 3 threw
    auto probe = [](qint64 failMs, int& o) -> QCoro::Task<void> {
        try {
            auto r = co_await withTimeout(failAfter(failMs), 1000);
            o = r ? 1 : 2;
        } catch (const std::runtime_error&) {
            o = 3;
        }
    };
    probe(10, outcome);
    clock.advance(10);
    EXPECT_EQ(outcome, 3);

    // Without this the 3 from the first probe could hide that the second one changed nothing.
    outcome = 0;
    probe(5000, outcome);
    clock.advance(1000);
    EXPECT_EQ(outcome, 2);
    clock.advance(5000);  // the late failure goes nowhere
    // The clock stands at 10 + 1000 + 5000 = 6010, past the failure due at 10 + 5000 = 5010.
    EXPECT_EQ(outcome, 2);
}

TEST(WithTimeout, VoidTaskReportsWhetherItFinishedInTime) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    // An optional without a value is not equal to false, so the comparison below also proves that
    // the coroutine resumed.
    std::optional<bool> inTime;
    auto sleeper = [](qint64 ms) -> QCoro::Task<void> { co_await Clock::instance().sleep(ms); };
    [](QCoro::Task<void> t, std::optional<bool>& r) -> QCoro::Task<void> {
        r = co_await withTimeout(std::move(t), 3000);
    }(sleeper(5000), inTime);
    clock.advance(3000);
    EXPECT_EQ(inTime, false);
    // Takes the clock to 6000, past the 5000 of the sleeper, so the abandoned sleep ends while the
    // clock still exists.
    clock.advance(3000);
}

// The spawned task has no awaiting caller, so its exception must end as one debug line made of the
// label and what().
TEST(Spawn, FailureIsPrintedNotThrown) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    CapturedConsole console;
    spawn(failAfter(10), QStringLiteral("refresh"));
    clock.advance(10);
    ASSERT_EQ(console.lines.size(), 1);
    EXPECT_EQ(console.lines[0], QStringLiteral("[Task] refresh failed: boom"));
}

TEST(SerialQueue, RunsJobsInOrderOnOneOtherThread) {
    SerialQueue queue(QStringLiteral("test"));
    // Written without a lock: this relies on the jobs running one at a time on one thread, and on
    // drain() having waited for them before the test reads it.
    std::vector<int> order;
    std::atomic<QThread*> seen{nullptr};
    bool sameThread = true;
    for (int i = 0; i < 50; ++i) {
        queue.submit([&, i] {
            QThread* t = QThread::currentThread();
            QThread* expected = nullptr;
            // The first job finds nullptr and stores its thread. For later jobs the exchange fails
            // and loads the stored thread into expected, which is then compared with their own.
            if (!seen.compare_exchange_strong(expected, t) && expected != t) sameThread = false;
            order.push_back(i);
        });
    }
    queue.drain();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(sameThread);
    EXPECT_NE(seen.load(), QThread::currentThread());
}

TEST(SerialQueue, RunResumesTheCallerWithResultOrError) {
    SerialQueue queue;
    QThread* caller = QThread::currentThread();
    auto task = [](SerialQueue& q, QThread* c) -> QCoro::Task<int> {
        const int v = co_await q.run([] { return 21 * 2; });
        // The job ran on the queue's thread, but the code after co_await must be back on the
        // thread that asked.
        EXPECT_EQ(QThread::currentThread(), c);
        co_return v;
    };
    EXPECT_EQ(test::runTask(task(queue, caller)), 42);

    auto failing = [](SerialQueue& q) -> QCoro::Task<int> {
        // The return type is spelled out because a body that only throws would be deduced as void,
        // and the task has an int to return.
        co_return co_await q.run([]() -> int { throw std::runtime_error("disk"); });
    };
    EXPECT_THROW(test::runTask(failing(queue)), std::exception);
}

TEST(SerialQueue, CloseRunsTheQueuedJobsAndFailsTheCallersStillWaiting) {
    auto queue = std::make_unique<SerialQueue>();
    bool ran = false;
    // Has no value until the coroutine resumes, so the check after close() also proves that the
    // waiting caller was woken.
    std::optional<QString> failure;
    auto waiting = [](SerialQueue& q, bool& r, std::optional<QString>& f) -> QCoro::Task<void> {
        try {
            co_await q.run([&r] { r = true; });
            f = QString();
        } catch (const QueueClosedError& e) {
            f = QString::fromUtf8(e.what());
        }
    };
    waiting(*queue, ran, failure);
    queue->close();  // no event loop ran: the answer was still on its way
    EXPECT_TRUE(ran);
    EXPECT_EQ(failure, QStringLiteral("the queue closed before answering"));

    auto late = [](SerialQueue& q) -> QCoro::Task<int> { co_return co_await q.run([] { return 1; }); };
    // A job offered after close() fails with the same error type instead of waiting for an answer.
    EXPECT_THROW(test::runTask(late(*queue)), QueueClosedError);
    queue.reset();
    QCoreApplication::processEvents();  // the posted answer goes nowhere
}

TEST(LifeGuard, TokensDieWithTheOwnerOrAReset) {
    auto owner = std::make_unique<LifeGuard>();
    auto early = owner->token();
    EXPECT_TRUE(early);
    owner->reset();
    EXPECT_FALSE(early);
    auto late = owner->token();
    // This is the reset of unique_ptr and destroys the guard, whereas owner->reset() above ends
    // the tokens given out so far and lets the guard issue new ones.
    owner.reset();
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace qv
