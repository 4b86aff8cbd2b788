/*
 * Checks two small helpers for message sequence numbers: one reports which numbers were skipped,
 * the other holds back read positions and reports one per burst. The first is plain state fed from
 * a table of steps; the second runs on a manual clock, and its reports are recorded with their
 * times.
 */
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/seq_tracker.h"

namespace qv {
namespace {

TEST(SeqTrackerTest, ObserveReportsOnlyHolesAfterAKnownSeq) {
    struct Step {
        const char* conv;
        qint64 seq;
        // Both ends of a gap are included: going from 41 to 45 misses 42 to 44. The last number is
        // the highest so far, so the late 43 leaves it at 45.
        SeqGap gap;
        qint64 lastAfter;
    };
    const Step steps[] = {
        {"c", 40, {}, 40},  // first seq of a conversation: only recorded
        {"c", 41, {}, 41}, {"c", 45, {true, 42, 44}, 45},    {"c", 43, {}, 45},  // late copy: nothing moves back
        {"c", 45, {}, 45}, {"c", 105, {true, 46, 104}, 105}, {"d", 1, {}, 1},
    };
    SeqTracker tracker;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seq);
        EXPECT_EQ(tracker.observe(s.conv, s.seq), s.gap);
        EXPECT_EQ(tracker.lastSeq(s.conv), s.lastAfter);
    }
    // Seeding replaces what was known instead of adding to it, so "c" falls back to 0. A seeded
    // number counts as known, so 12 after 10 reports 11.
    tracker.seed({{"x", 10}});
    EXPECT_EQ(tracker.lastSeq("c"), 0);
    EXPECT_EQ(tracker.observe("x", 12), (SeqGap{true, 11, 11}));
}

class ReadPointDebouncerTest : public ::testing::Test {
protected:
    ReadPointDebouncerTest()
        : scoped(&clock), debouncer([this](const QString& c, qint64 s) {
              sent.push_back({c, s, clock.nowMs()});
          }) {}
    struct Sent {
        QString conv;
        qint64 seq;
        qint64 at;
        bool operator==(const Sent&) const = default;
    };
    ManualClock clock;
    ScopedClock scoped;
    std::vector<Sent> sent;
    ReadPointDebouncer debouncer;
};

TEST_F(ReadPointDebouncerTest, OneReportPerBurstNeverBackwards) {
    const qint64 t0 = clock.nowMs();
    debouncer.update("c", 10);
    clock.advance(300);
    debouncer.update("c", 12);
    debouncer.update("c", 11);  // lower: ignored
    debouncer.update("z", 0);   // never recorded
    // The update at 300 ms restarted the 800 ms wait, so the report is due at t0 + 1100, not t0 +
    // 800; this stops one millisecond short.
    clock.advance(799);
    EXPECT_TRUE(sent.empty());
    clock.advance(1);
    EXPECT_EQ(sent, (std::vector<Sent>{{"c", 12, t0 + 1100}}));
    EXPECT_EQ(debouncer.pendingCount(), 0);
    // After a report a lower point of a new period is sent again: the
    // server keeps the maximum.
    debouncer.update("c", 5);
    clock.advance(800);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ReadPointDebouncerTest, DisconnectKeepsValuesForTheNextFlush) {
    debouncer.update("b", 3);
    debouncer.update("a", 7);
    debouncer.cancelTimers();
    clock.advance(5000);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(debouncer.pending("a"), 7);
    debouncer.flushAll();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].conv, QStringLiteral("b"));  // insertion order
    EXPECT_EQ(sent[1].conv, QStringLiteral("a"));
    clock.advance(5000);
    EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace qv
