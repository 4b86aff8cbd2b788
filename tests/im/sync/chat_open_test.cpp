/*
 * Checks what happens when a chat page is opened: which rows make up the first page, which history
 * the server is asked for, and what the page does with signals that arrive while it is open. Each
 * test first seeds the conversation row, the messages and any outbox rows, then runs syncOnOpen to
 * its end, since the page reads them at that point. The outcome is read from the logged strategy,
 * the frames at the local server and the page's list. Sync calls are also recorded with their
 * arguments, which shows a route the frames do not reveal.
 */
#include "chat_page_fixture.h"

namespace qv::test {
namespace {

using ChatOpenTest = ChatPageFixture;

// One stored state, the way the page is opened, and the outcome. A serverMax of 0 means no maximum
// is known, and target is the seq to jump to. listReset expects the page to drop its stored
// messages and wait for the server's recent page.
struct OpenCase {
    const char* name;
    qint64 serverMax;
    qint64 cleared;
    QList<qint64> local;
    std::optional<qint64> target;
    bool fromNotification;
    QString strategy;
    QStringList requests;
    bool listReset;
};

TEST_F(ChatOpenTest, EachOpeningSituationAsksTheServerForWhatIsMissing) {
    // The choice rests on the distance between the server's maximum and the newest seq held. With
    // 130 against 120, the 10 missing are synced after 120. With 700 against 120, the newest 100
    // are fetched at once and the middle is synced from 120. When all local rows are cleared, the
    // boundary 50 is the starting point. The hole 81 to 89 is asked for as a full page of 30
    // before 90, not as the hole plus two that a direct fillGap call sends.
    const QList<OpenCase> cases{
        {"a few messages behind", 130, 0, range(91, 120), {}, false, "sync_after_max", {"after 120 x200"}, false},
        {"long offline",
         700,
         0,
         range(91, 120),
         {},
         false,
         "recent_history_long_offline",
         {"recent x100", "after 120 x200"},
         true},
        {"nothing stored", 0, 0, {}, {}, false, "recent_history_cold", {"recent x100"}, true},
        {"only cleared history", 0, 50, range(40, 50), {}, false, "sync_after_cleared", {"after 50 x200"}, false},
        {"cleared history and newer on the server",
         80,
         50,
         range(40, 50),
         {},
         false,
         "sync_after_max",
         {"after 50 x200"},
         false},
        {"no server maximum stored",
         0,
         0,
         range(51, 80),
         {},
         false,
         "sync_fallback_no_server_max",
         {"after 80 x200"},
         false},
        {"up to date", 80, 0, range(51, 80), {}, false, "no_op_already_latest", {}, false},
        {"from a notification",
         80,
         0,
         range(51, 80),
         {},
         true,
         "notification_refresh_recent_history",
         {"recent x100"},
         true},
        {"from a notification, holes shown",
         80,
         0,
         QList<qint64>{60, 61, 70, 80},
         {},
         true,
         "notification_refresh_recent_history",
         {"recent x100"},
         true},
        {"jump target not stored",
         100,
         0,
         range(1, 100),
         500,
         false,
         "get_history_around_target",
         {"before 501 x60"},
         false},
        // The page around seq 50 ends at 70.
        {"jump target stored", 100, 0, range(1, 100), 50, false, "sync_after_max", {"after 70 x200"}, false},
        {"a hole in the first page",
         100,
         0,
         range(71, 80) + range(90, 100),
         {},
         false,
         "no_op_already_latest",
         {"before 90 x30"},
         false},
    };
    int n = 0;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new conversation for each case, so rows and static per-conversation state from earlier
        // cases cannot influence the strategy.
        const QString conv = QStringLiteral("g%1").arg(++n);
        seed(conv, 1, c.serverMax, c.cleared, c.local);
        clearServerFrames();
        LogCapture logs;
        ChatPageSync& p = open({{{"id", conv}, {"type", 1}}, c.target, c.fromNotification});
        const auto chosen = logs.fieldsOf("open chat strategy");
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.first().value("strategy").toString(), c.strategy);
        EXPECT_EQ(historyRequests(), c.requests);
        // The session flag must be off where the list is kept, too: while it is on, loading older
        // messages bypasses the local store.
        EXPECT_EQ(p.recentHistorySession(), c.listReset);
        if (c.listReset) {
            // Empty because these cases have no outbox rows; unsent messages would survive the
            // reset. The maximum goes back to 0 with the list, so it no longer vouches for rows
            // that are not shown.
            EXPECT_TRUE(p.messages().isEmpty());
            EXPECT_EQ(p.localMaxSeqId(), 0);
        }
        // Holds in every case, even when opening sent no request at all.
        EXPECT_EQ(p.pendingHistoryConversationId(), conv);
    }
}

TEST_F(ChatOpenTest, LongOfflineLogsTheBackfillAndTheDiscardedList) {
    seed("g", 1, 700, 0, range(91, 120));
    LogCapture logs;
    ChatPageSync& p = open({{{"id", "g"}, {"type", 1}}, {}, false});
    const QVariantMap chosen = logs.fieldsOf("open chat strategy").first();
    // 700 - 120 = 580. The 30 discarded messages are the stored page from 91 to 120, which had
    // been shown before the reset.
    EXPECT_EQ(chosen.value("gap").toLongLong(), 580);
    EXPECT_EQ(chosen.value("limit").toInt(), 100);
    EXPECT_EQ(chosen.value("discardedMessagesInUi").toInt(), 30);
    const auto backfill = logs.fieldsOf("long offline backfill middle");
    ASSERT_EQ(backfill.size(), 1);
    // The backfill starts from the maximum held before the reset. Taking it afterwards would give
    // 0 and ask for the history from its beginning.
    EXPECT_EQ(backfill.first().value("afterSeqId").toLongLong(), 120);
    EXPECT_EQ(logs.fieldsOf("bg paging request").first().value("source"), "long_offline_backfill");
    EXPECT_EQ(p.revision(), 2);  // first page, then the reset
}

TEST_F(ChatOpenTest, OneToOneChatAsksThroughThePrivateQueueAndQueriesPresence) {
    seed("d1", 0, 130, 0, range(91, 120), "77");
    RecordingChatPage& p = open({{{"id", "d1"}, {"type", 0}, {"peerUserId", "77"}}, {}, false});
    // The sync call is recorded the moment it is made, so it can be checked right away. The
    // presence query travels over the socket and has to wait for settle().
    ASSERT_EQ(syncCalls.size(), 1);
    EXPECT_TRUE(syncCalls.first().viaPrivateQueue);
    EXPECT_EQ(syncCalls.first().peerUserId, "77");
    EXPECT_EQ(syncCalls.first().afterSeqId, 120);
    settle();
    ASSERT_EQ(framesOfType("presence_query"), 1);
    EXPECT_EQ(realtime->framesOfType("presence_query").first().event.value("targetUserId"), "77");
    EXPECT_EQ(p.friendshipChecks, QStringList{"77"});
    // A change in the conversation list makes the open page check the friendship again. The check
    // may run after the signal returns, hence the wait.
    Q_EMIT client->conversationsChanged();
    EXPECT_TRUE(waitUntil([&] { return p.friendshipChecks.size() == 2; }));
    EXPECT_EQ(p.friendshipChecks, (QStringList{"77", "77"}));
    EXPECT_EQ(client->activeConversationId(), "d1");
    // The read point is the newest message held locally, 120, not the server's 130, whose messages
    // the reader has not seen yet.
    EXPECT_EQ(readPoints, (QList<QPair<QString, qint64>>{{"d1", 120}}));

    // A group goes direct.
    seed("g1", 1, 130, 0, range(91, 120));
    open({{{"id", "g1"}, {"type", 1}}, {}, false});
    ASSERT_EQ(syncCalls.size(), 2);
    EXPECT_FALSE(syncCalls.last().viaPrivateQueue);
    // The first page is still alive beside the group's page, and opening the group must leave its
    // position untouched.
    EXPECT_EQ(p.localMaxSeqId(), 120);
}

TEST_F(ChatOpenTest, ReconnectAndLostSendsAreHandledWhileOpen) {
    seed("g", 1, 120, 0, range(91, 120));
    runTask(db->outbox().savePendingMessage("cm-1", "g", "hello", 0, "{}"));
    ChatPageSync& p = open({{{"id", "g"}, {"type", 1}}, {}, false});
    // From here on, the calls recorded are those caused by the new connection. The page syncs
    // after 120 although its maximum equals the server's stored one, since that value may be out
    // of date after a break.
    syncCalls.clear();
    Q_EMIT client->authSuccessSignal();
    ASSERT_EQ(syncCalls.size(), 1);
    EXPECT_EQ(syncCalls.first().afterSeqId, 120);

    // Unanswered at a disconnect, a send waits for the next connection's
    // replay: shown waiting, not failed.
    Q_EMIT client->unconfirmedOnDisconnect({"cm-1", "other"});
    const QVariantMap pending = p.messages().first().toMap();
    EXPECT_EQ(pending.value("id"), "cm-1");
    EXPECT_FALSE(pending.value("sendFailed").toBool());
}

TEST_F(ChatOpenTest, PinResultsOfThisConversationReplaceThePinnedList) {
    seed("g", 1, 0, 0, range(1, 5));
    RecordingChatPage& p = open({{{"id", "g"}, {"type", 1}}, {}, false});
    // Taken after opening, so notifications from opening are left out. A result for another
    // conversation must leave the count as it is, and one for this conversation must raise it by
    // exactly one.
    const int before = p.notified;
    Q_EMIT client->pinResultEvent({{"conversationId", "other"}, {"allPinned", QVariantList{QVariantMap{{"id", "x"}}}}});
    EXPECT_TRUE(p.pinnedMessages().isEmpty());
    EXPECT_EQ(p.notified, before);
    Q_EMIT client->pinResultEvent({{"conversationId", "g"}, {"allPinned", QVariantList{QVariantMap{{"id", "p1"}}}}});
    ASSERT_EQ(p.pinnedMessages().size(), 1);
    EXPECT_EQ(p.notified, before + 1);
}

TEST_F(ChatOpenTest, FirstPageBringsTheOutboxRowsAsPending) {
    seed("g", 1, 12, 0, {});
    storeMessages("g", {10, 11, 12});  // created at 1010, 1011, 1012
    // The outbox row gets its time from this clock. At 1011 it falls level with message 11,
    // created at 1011, and before message 12, so failedAtMaxSeqId becomes 11: a message created at
    // the same moment counts as earlier. The row saved at 5000 is later than all three and gets
    // 12.
    clock.setNowMs(1011);
    runTask(db->outbox().savePendingMessage(
        "cm-failed", "g", "lost", 0, "{}",
        {.sendStatus = 1, .senderId = {}, .replyToJson = "not json", .sentAt = std::nullopt}));
    clock.setNowMs(5000);
    runTask(db->outbox().savePendingMessage(
        "cm-wait", "g", "on its way", 1, "{}",
        {.sendStatus = 0, .senderId = "77", .replyToJson = R"({"id":"m10","text":"quoted"})", .sentAt = std::nullopt}));
    // Stored before the page opens, because that is when the outbox rows turn into messages. The
    // failed row has no sender and is shown under this id as the user's own; the waiting row names
    // "77" and is not.
    PreferencesStore::backend().setString("userId", QString::number(account.userId));
    RecordingChatPage& p = open({{{"id", "g"}, {"type", 1}}, {}, false});

    // Pending entries come first and share one placeholder seq; stored messages follow, newest
    // first. The placeholder must not count towards the maximum, or the next sync would start from
    // a seq the server never gave out.
    EXPECT_EQ(seqsOf(p), (QList<qint64>{ChatPageSync::kPendingSeqId, ChatPageSync::kPendingSeqId, 12, 11, 10}));
    EXPECT_EQ(p.localMaxSeqId(), 12);
    QHash<QString, QVariantMap> byId;
    for (const ChatMessage& m : p.messages()) {
        byId.insert(m.toMap().value("id").toString(), m.toMap());
    }
    const QVariantMap failed = byId.value("cm-failed");
    EXPECT_EQ(failed.value("time"), QStringLiteral("发送失败"));
    EXPECT_TRUE(failed.value("sendFailed").toBool());
    EXPECT_EQ(failed.value("failedAtMaxSeqId").toLongLong(), 11);  // the newest message before it was sent
    EXPECT_EQ(failed.value("senderId"), QString::number(account.userId));
    EXPECT_TRUE(failed.value("isMe").toBool());
    // Reply text that is not valid JSON leaves the message without a quote but does not keep it
    // off the page.
    EXPECT_TRUE(failed.value("replyTo").isNull());
    const QVariantMap waiting = byId.value("cm-wait");
    EXPECT_EQ(waiting.value("time"), QStringLiteral("上传中..."));
    EXPECT_FALSE(waiting.value("sendFailed").toBool());
    EXPECT_EQ(waiting.value("failedAtMaxSeqId").toLongLong(), 12);
    EXPECT_EQ(waiting.value("createdAt").toLongLong(), 5000);
    EXPECT_EQ(waiting.value("contentType").toInt(), 1);
    EXPECT_FALSE(waiting.value("isMe").toBool());
    EXPECT_EQ(waiting.value("replyTo").toMap().value("text"), "quoted");
    // The timeout is started again only for the row still waiting; the failed one has its result
    // already.
    EXPECT_EQ(p.sendTimeouts, QStringList{"cm-wait"});
    EXPECT_TRUE(p.knownMessageIds().contains("cm-wait"));
    EXPECT_TRUE(p.knownMessageIds().contains("g-m10"));
    EXPECT_FALSE(p.initialLoading());
    // Pending entries are never taken for holes.
    EXPECT_TRUE(p.findGaps(0).isEmpty());
}

TEST_F(ChatOpenTest, RecentHistoryResetKeepsTheOwnUnsentAndFailedMessages) {
    // Opened from a notification, the list restarts from the server's
    // recent page, which cannot hold what never reached the server.
    seed("g", 1, 12, 0, range(10, 12));
    runTask(db->outbox().savePendingMessage("cm-failed", "g", "lost", 0, "{}",
                                            {.sendStatus = 1, .senderId = {}, .replyToJson = {}, .sentAt = 1}));
    runTask(db->outbox().savePendingMessage("cm-wait", "g", "on its way", 0, "{}",
                                            {.sendStatus = 0, .senderId = {}, .replyToJson = {}, .sentAt = 2}));
    PreferencesStore::backend().setString("userId", QString::number(account.userId));
    ChatPageSync& p = open({{{"id", "g"}, {"type", 1}}, {}, true});

    ASSERT_TRUE(p.recentHistorySession());
    QStringList shown;
    for (const ChatMessage& m : p.messages()) shown.append(m.toMap().value("id").toString());
    // Sorted because the check is about which messages remain, not about their order.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"cm-failed", "cm-wait"}));
    EXPECT_EQ(p.localMaxSeqId(), 0);
    EXPECT_TRUE(p.knownMessageIds().contains("cm-wait"));
    // The set of known ids follows the list: stored messages are forgotten with the reset, while
    // the kept outbox entries stay known.
    EXPECT_FALSE(p.knownMessageIds().contains("g-m10"));
}

TEST_F(ChatOpenTest, FirstPageStaysAboveTheClearedBoundaryAndAroundTheJumpTarget) {
    seed("g", 1, 200, 150, range(100, 200));
    ChatPageSync& latest = open({{{"id", "g"}, {"type", 1}}, {}, false});
    const QList<qint64> newest = seqsOf(latest);
    ASSERT_EQ(newest.size(), 30);
    EXPECT_EQ(newest.first(), 200);
    // Thirty rows from 200 down to 171, so the cleared boundary at 150 does not come into play
    // here.
    EXPECT_EQ(newest.last(), 171);
    ChatPageSync& around = open({{{"id", "g"}, {"type", 1}}, 160, false});
    const QList<qint64> seqs = seqsOf(around);
    ASSERT_FALSE(seqs.isEmpty());
    // The page around 160 reaches 20 to either side, from 140 to 180. Its lower part is cleared up
    // to 150, which leaves 151 to 180.
    EXPECT_EQ(seqs.first(), 180);
    EXPECT_EQ(seqs.last(), 151);  // the window stops above the cleared boundary
}

}  // namespace
}  // namespace qv::test
