/*
 * Checks a queue of sync requests for one-to-one conversations without a socket or real waiting.
 * The fixture puts the queue on a manual clock and gives it callbacks that record each successful
 * send with its time. A test submits entries, advances the clock so that due sends run, then plays
 * the server by calling complete() or retryFromServerError() with the recorded request ids.
 * Entries thus move between pending and in flight, or leave the queue, under the test's control.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "core/base/clock.h"
#include "im/ws/private_sync_queue.h"

namespace qv {
namespace {

// A queue on a manual clock whose sends are recorded.
class PrivateSyncQueueTest : public ::testing::Test {
protected:
    // The scoped clock is installed before the queue is made. Members are destroyed in reverse
    // order, so the queue goes first, while the flags and vectors its callbacks use still exist.
    PrivateSyncQueueTest() : scoped(&clock) {
        PrivateSyncQueue::Callbacks callbacks;
        callbacks.canSend = [this] { return online; };
        callbacks.send = [this](const PrivateSyncEntry& e) {
            if (failSends) {
                throw std::runtime_error("socket write failed");
            }
            sent.push_back(e);
            sentAt.push_back(clock.nowMs());
        };
        callbacks.overflow = [this](const QString& id) { overflowed.append(id); };
        queue = std::make_unique<PrivateSyncQueue>(std::move(callbacks));
    }

    bool submit(const QString& id, qint64 after = 0, int limit = 200) {
        return queue->submit(after, id, 0, limit, QStringLiteral(" peer-") + id + QStringLiteral(" "));
    }

    ManualClock clock;
    ScopedClock scoped;
    bool online = true;
    bool failSends = false;
    std::vector<PrivateSyncEntry> sent;
    std::vector<qint64> sentAt;
    QStringList overflowed;
    std::unique_ptr<PrivateSyncQueue> queue;
};

TEST_F(PrivateSyncQueueTest, SubmitRefusesWhatIsNotAOneToOneRequest) {
    EXPECT_FALSE(queue->submit(0, "  ", 0, 200, "p"));
    EXPECT_FALSE(queue->submit(-1, "c", 0, 200, "p"));
    EXPECT_FALSE(queue->submit(0, "c", 0, 0, "p"));
    EXPECT_FALSE(queue->submit(0, "c", 1, 200, "p"));
    EXPECT_FALSE(queue->submit(0, "c", 0, 200, "   "));
    EXPECT_EQ(queue->trackedCount(), 0);
    ASSERT_TRUE(submit("c"));
    EXPECT_EQ(queue->pendingEntry("c")->peerUserId, QStringLiteral("peer-c"));
}

TEST_F(PrivateSyncQueueTest, SendsAreSpacedAndCountedAcrossReconnects) {
    ASSERT_TRUE(submit("a"));
    ASSERT_TRUE(submit("b"));
    ASSERT_TRUE(submit("c"));
    const qint64 t0 = clock.nowMs();
    clock.advance(0);
    // The first send is due at once and the others follow 500 ms apart, so 1200 ms covers both.
    // The recorded times show that one advance() stops at each due time instead of jumping to the
    // end.
    clock.advance(1200);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sentAt, (std::vector<qint64>{t0, t0 + 500, t0 + 1000}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(sent[static_cast<size_t>(i)].requestId.endsWith(QStringLiteral("-%1").arg(i + 1)));
        EXPECT_TRUE(sent[static_cast<size_t>(i)].requestId.startsWith(QStringLiteral("private-sync-")));
    }
    // A lost socket puts the requests back; nothing leaves until start().
    queue->requeueInFlight();
    EXPECT_EQ(queue->inFlightCount(), 0);
    EXPECT_EQ(queue->pendingCount(), 3);
    EXPECT_TRUE(queue->pendingEntry("a")->requestId.isEmpty());
    clock.advance(5000);
    EXPECT_EQ(sent.size(), 3u);
    queue->start();
    clock.advance(0);
    ASSERT_EQ(sent.size(), 4u);
    // The request counter runs on over the requeue: after -1 to -3 the resent entry gets -4, so a
    // late answer to an old id cannot match it.
    EXPECT_TRUE(sent.back().requestId.endsWith(QStringLiteral("-4")));
}

TEST_F(PrivateSyncQueueTest, RequestsForOnePendingConversationMerge) {
    online = false;  // keep everything pending
    ASSERT_TRUE(submit("c", 50, 100));
    PrivateSyncEntry later;
    later.conversationId = "c";
    later.afterSeqId = 30;
    later.limit = 300;
    later.attempts = 2;
    later.notBefore = clock.nowMs() + 9000;
    later.peerUserId = "other";
    ASSERT_TRUE(queue->enqueue(later));
    ASSERT_EQ(queue->pendingCount(), 1);
    const PrivateSyncEntry merged = *queue->pendingEntry("c");
    // The incoming entry asks for more on every count: 30 starts earlier than 50, 300 exceeds 100,
    // and its attempts and notBefore are higher than those waiting. The merged entry takes all
    // four, so no messages are skipped and the back-off is kept, but the peer id stays that of the
    // first entry.
    EXPECT_EQ(merged.afterSeqId, 30);
    EXPECT_EQ(merged.limit, 300);
    EXPECT_EQ(merged.attempts, 2);
    EXPECT_EQ(merged.notBefore, later.notBefore);
    EXPECT_EQ(merged.peerUserId, QStringLiteral("peer-c"));
}

TEST_F(PrivateSyncQueueTest, CapRefusesNewConversationsButMergesKnownOnes) {
    online = false;
    for (int i = 0; i < PrivateSyncQueue::kMaxTracked; ++i) {
        ASSERT_TRUE(submit(QStringLiteral("c%1").arg(i), 10));
    }
    EXPECT_FALSE(submit("one-too-many"));
    EXPECT_EQ(overflowed, QStringList{"one-too-many"});
    EXPECT_TRUE(submit("c7", 3));
    EXPECT_EQ(queue->pendingEntry("c7")->afterSeqId, 3);
    EXPECT_EQ(queue->trackedCount(), PrivateSyncQueue::kMaxTracked);

    // In flight counts too, and a conversation only in flight is accepted.
    online = true;
    queue->start();
    clock.advance(0);
    // The spacing lets only one send out in advance(0). Sending moves an entry from pending to in
    // flight without freeing a place under the cap.
    ASSERT_EQ(queue->inFlightCount(), 1);
    EXPECT_FALSE(submit("still-too-many"));
    EXPECT_TRUE(submit(sent.front().conversationId, 99));
    EXPECT_EQ(queue->trackedCount(), PrivateSyncQueue::kMaxTracked);
}

TEST_F(PrivateSyncQueueTest, AnswersFollowPagingAndIgnoreOlderRequests) {
    ASSERT_TRUE(submit("c", 100));
    clock.advance(0);
    ASSERT_EQ(sent.size(), 1u);
    const QString first = sent[0].requestId;
    EXPECT_FALSE(queue->complete("other", false, {}, {}));
    // The conversation is in flight here, but the request id is not its current one, so the answer
    // is dropped.
    EXPECT_FALSE(queue->complete("c", false, "private-sync-0-0", {}));
    EXPECT_EQ(queue->inFlightCount(), 1);

    // hasMore with a next cursor: the next page is asked at the next drain.
    EXPECT_TRUE(queue->complete("c", false, first, {}, true, 120));
    EXPECT_EQ(queue->pendingEntry("c")->afterSeqId, 120);
    clock.advance(500);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].afterSeqId, 120);
    // A cursor that does not move ends the conversation; so does an answer
    // without a requestId for the in-flight request.
    EXPECT_TRUE(queue->complete("c", false, {}, {}, true, 90));
    EXPECT_EQ(queue->trackedCount(), 0);
    clock.advance(30'000);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(PrivateSyncQueueTest, BusyAnswersBackOff) {
    // Here attempts is the count before the busy answer, and delay the shortest wait expected. The
    // back-off starts at 1000 ms and doubles per earlier attempt: 3 give 8000, while 7 would give
    // 128,000 and stop at 30,000. A hint is first brought into the range 500 to 30,000, then the
    // larger of the two counts.
    struct Case {
        const char* what;
        int attempts;
        std::optional<qint64> hint;
        qint64 delay;
    };
    const Case cases[] = {
        {"first retry, a small hint is raised to 500 and loses to 1 s", 0, 100, 1000},
        {"a hint above the ceiling is clamped", 0, 50'000, 30'000},
        {"a hint above the back-off wins", 1, 5000, 5000},
        {"back-off doubles", 3, std::nullopt, 8000},
        {"back-off is capped", 7, std::nullopt, 30'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the previous case's entry, still waiting with raised attempts and
        // notBefore, would merge with the new one and spoil its numbers.
        queue->clear();
        PrivateSyncEntry e;
        e.conversationId = "conv-x";
        e.peerUserId = "p";
        e.attempts = c.attempts;
        ASSERT_TRUE(queue->enqueue(e));
        clock.advance(600);
        ASSERT_TRUE(queue->inFlightEntry("conv-x"));
        const qint64 now = clock.nowMs();
        ASSERT_TRUE(queue->complete("conv-x", true, {}, c.hint));
        const PrivateSyncEntry retried = *queue->pendingEntry("conv-x");
        EXPECT_EQ(retried.attempts, c.attempts + 1);
        // A fifth of the delay, rounded: 1000 gives 2005 / 10 = 200, so 1000 to 1200 ms is
        // accepted. At the ceiling the extra comes on top, up to 36,000 ms.
        const qint64 spread = (c.delay * 2 + 5) / 10;
        EXPECT_GE(retried.notBefore, now + c.delay);
        EXPECT_LE(retried.notBefore, now + c.delay + spread);
    }
}

TEST_F(PrivateSyncQueueTest, ServerErrorsTimeoutsAndFailedSends) {
    ASSERT_TRUE(submit("a"));
    ASSERT_TRUE(submit("b"));
    clock.advance(600);
    ASSERT_EQ(queue->inFlightCount(), 2);
    // Without a requestId the error cannot be pinned on one of two requests.
    EXPECT_FALSE(queue->retryFromServerError({}, {}, {}));
    EXPECT_FALSE(queue->retryFromServerError(sent[0].requestId, "chat_message", {}));
    EXPECT_TRUE(queue->retryFromServerError(sent[0].requestId, "v3_sync", 2000));
    EXPECT_EQ(queue->pendingEntry("a")->attempts, 1);
    EXPECT_EQ(queue->inFlightCount(), 1);
    EXPECT_TRUE(queue->retryFromServerError({}, " ", {}));  // the one left in flight
    EXPECT_EQ(queue->inFlightCount(), 0);

    // No answer within 30 s: sent again, as it was.
    queue->clear();
    sent.clear();
    ASSERT_TRUE(submit("t", 7));
    // The send of "b" was only 100 ms ago, so an immediate send here relies on clear() also
    // dropping the 500 ms spacing.
    clock.advance(0);
    ASSERT_EQ(sent.size(), 1u);
    clock.advance(29'999);
    EXPECT_EQ(sent.size(), 1u);
    // The 30 s end exactly here, and the advance(0) that follows lets a drain due at the same
    // instant run. Attempts stays 0, because a missing answer adds no back-off.
    clock.advance(1);
    clock.advance(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].afterSeqId, 7);
    EXPECT_EQ(sent[1].attempts, 0);
    EXPECT_NE(sent[1].requestId, sent[0].requestId);

    // A write that fails is tried again a second later.
    queue->clear();
    sent.clear();
    failSends = true;
    ASSERT_TRUE(submit("f"));
    clock.advance(0);
    EXPECT_EQ(queue->inFlightCount(), 0);
    // The exception has to stay inside the queue, which returns the entry to pending with
    // notBefore one second ahead.
    EXPECT_EQ(queue->pendingEntry("f")->notBefore, clock.nowMs() + 1000);
    failSends = false;
    clock.advance(999);
    EXPECT_TRUE(sent.empty());
    clock.advance(1);
    EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace qv
