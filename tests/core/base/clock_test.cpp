/*
 * Pins down the timing rules that tests with a manual clock rely on. ManualClock moves through
 * advance(), which runs the callbacks that fall due within that call, in due order and with
 * nowMs() showing their own due time. A Timer handle owns its timer, so cancelling or destroying
 * the handle stops the callback. The last test runs SystemClock against the real event loop.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/base/clock.h"
#include "support/test_support.h"

namespace qv {
namespace {

TEST(ManualClockTest, FiresTimersInDueOrderWithTheirOwnTime) {
    ManualClock clock(1000);
    std::vector<std::pair<int, qint64>> fired;
    Timer a = clock.singleShot(300, [&] { fired.emplace_back(1, clock.nowMs()); });
    Timer b = clock.singleShot(100, [&] { fired.emplace_back(2, clock.nowMs()); });
    Timer c = clock.singleShot(100, [&] { fired.emplace_back(3, clock.nowMs()); });

    // From 1000 this reaches 1250: the two 100 ms timers are due at 1100, while the 300 ms one
    // waits for 1300.
    clock.advance(250);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(2, qint64{1100}));  // ties keep scheduling order
    EXPECT_EQ(fired[1], std::make_pair(3, qint64{1100}));
    EXPECT_EQ(clock.nowMs(), 1250);

    clock.advance(50);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], std::make_pair(1, qint64{1300}));
    EXPECT_FALSE(a.active());
}

TEST(ManualClockTest, CancelledAndDestroyedHandlesNeverFire) {
    ManualClock clock;
    int fired = 0;
    Timer kept = clock.singleShot(10, [&] { ++fired; });
    kept.cancel();
    {
        // The handle leaves scope at once, which must stop the timer just as cancel() does.
        Timer dropped = clock.singleShot(10, [&] { ++fired; });
    }
    clock.advance(100);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClockTest, RepeatingTimerCanCancelItselfFromItsCallback) {
    ManualClock clock;
    int ticks = 0;
    // Declared before it is assigned because the callback refers to it in order to cancel it.
    Timer t;
    t = clock.repeating(1500, [&] {
        if (++ticks == 3) t.cancel();
    });
    // Leaves room for six ticks of 1500 ms, so a count of 3 can only come from the cancel.
    clock.advance(10'000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t.active());
}

TEST(ManualClockTest, TimerScheduledByACallbackFiresInTheSameAdvance) {
    ManualClock clock;
    std::vector<qint64> at;
    // Lives outside the callback: a handle local to it would be destroyed on return and take the
    // timer with it.
    Timer inner;
    Timer outer = clock.singleShot(
        100, [&] { inner = clock.singleShot(100, [&] { at.push_back(clock.nowMs() - 1'700'000'000'000); }); });
    // outer fires at 100 and inner counts from that moment, not from the end of the advance, so it
    // is due at 200.
    clock.advance(500);
    EXPECT_EQ(at, std::vector<qint64>{200});
}

QCoro::Task<int> sleepThenAnswer(Clock& clock, qint64 ms, int value) {
    co_await clock.sleep(ms);
    co_return value;
}

TEST(ManualClockTest, CoroutineSleepingADayResumesWhenAdvanced) {
    ManualClock clock;
    bool done = false;
    int answer = 0;
    auto body = [](ManualClock& c, bool& d, int& a) -> QCoro::Task<void> {
        a = co_await sleepThenAnswer(c, 24LL * 3600 * 1000, 7);
        d = true;
    };
    body(clock, done, answer);
    // Stops one millisecond short of the day, so that the next step shows the exact moment of
    // resumption.
    clock.advance(24LL * 3600 * 1000 - 1);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, 7);
}

TEST(SystemClockTest, SingleShotFiresOnTheEventLoop) {
    SystemClock clock;
    bool fired = false;
    Timer t = clock.singleShot(5, [&] { fired = true; });
    EXPECT_TRUE(test::waitUntil([&] { return fired; }, 5000));
    EXPECT_FALSE(t.active());
}

}  // namespace
}  // namespace qv
