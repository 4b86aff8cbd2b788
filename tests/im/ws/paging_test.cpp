/*
 * Drives a signed-in client against a test server and checks how it fetches message history in
 * pages. A page request claims its conversation with a cursor; sync answers move that claim on or
 * end it, and the claim refuses repeats and overlong chains. A separate path prefetches unread
 * conversations in batches paced by a manual clock. The cases read the outcome from the frames the
 * server recorded, from log records and from the local store. Frames arrive asynchronously, so
 * they have to be settled before they are counted or cleared.
 */
#include "log_capture.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

// A case starts with the authentication over, no store write pending and an empty frame record, so
// the frames it counts are its own.
class PagingTest : public WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        account = makeAccount("alice");
        client = &signIn(account);
        // The authentication's own requests (the list answer releases the
        // auth-success signal) must be over before a case begins.
        QObject::connect(client, &WsClient::authSuccessSignal, client, [this] { booted = true; });
        ASSERT_TRUE(waitAuthenticated(*client));
        ASSERT_TRUE(waitUntil([&] { return booted; }));
        db = databases.back().get();
        // Let the answers to the frames of the authentication settle.
        ASSERT_TRUE(waitUntil([&] { return client->pendingPersistence() == 0; }));
        realtime->clearFrames();
    }

    bool booted = false;

    QList<qint64> syncCursors(const QString& conv) const {
        QList<qint64> out;
        for (const auto& f : realtime->framesOfType("v3_sync")) {
            if (f.event.value("conversationId") == conv) {
                out.append(f.event.value("afterSeqId").toLongLong());
            }
        }
        return out;
    }

    // Sends a marker round trip: every frame sent before it has reached the
    // server when the marker answer is back.
    void settle() {
        // The count is taken first because earlier markers stay recorded until the frames are
        // cleared. The wait is for the server's record of the frame, so it also ends while answers
        // are held. A failed assertion here leaves only this helper, not the test that called it.
        const int before = framesOfType("presence_query");
        client->chat().queryPresence("marker");
        ASSERT_TRUE(waitUntil([&] { return framesOfType("presence_query") > before; }));
    }

    // The server refuses every command: page requests stay unanswered, so
    // a claim lives until the test ends it.
    void holdAnswers() { realtime->setRateLimited(true); }

    // Pushes a sync answer and waits until its store write is done.
    void pushSyncResponse(const QVariantMap& event) {
        // pendingPersistence can be 0 before the pushed event has even arrived, so the wait also
        // needs the signal. The connection is dropped before returning because its handler refers
        // to this local counter.
        int seen = 0;
        auto conn = QObject::connect(client, &WsClient::messageEvent, [&](const QVariantMap&) { ++seen; });
        realtime->pushEvent(account.userId, event);
        EXPECT_TRUE(waitUntil([&] { return seen > 0 && client->pendingPersistence() == 0; }));
        QObject::disconnect(conn);
    }

    WsAccount account;
    WsClient* client = nullptr;
    ImDatabase* db = nullptr;
};

TEST_F(PagingTest, ClaimsRefuseDuplicatesAndStaleCursors) {
    holdAnswers();
    LogCapture logs;
    struct Step {
        QString conv;
        qint64 after;
        bool accepted;
    };
    // For c1, 100 opens the claim, 100 and 90 do not move past it and are refused, and 150 does.
    // An empty conversation id and a cursor of 0 or below are refused too, while 1 is accepted.
    const QList<Step> steps{
        {"c1", 100, true}, {"c1", 100, false}, {"c1", 90, false}, {"c1", 150, true},
        {"", 200, false},  {"c2", 0, false},   {"c2", -5, false}, {"c2", 1, true},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(client->paging().requestBackgroundPage(s.conv, s.after, "chat_ui"), s.accepted)
            << s.conv.toStdString() << " " << s.after;
    }
    settle();
    EXPECT_EQ(syncCursors("c1"), (QList<qint64>{100, 150}));
    EXPECT_EQ(syncCursors("c2"), (QList<qint64>{1}));
    EXPECT_EQ(realtime->framesOfType("v3_sync").first().event.value("limit").toInt(), 200);

    // The three requests are c1 at 100, c1 at 150 and c2 at 1, so index 1 is the second hop of c1.
    // Only the repeats at 100 and 90 are logged as duplicates; the empty id and the cursors 0 and
    // -5 are refused without that record.
    const auto requests = logs.fieldsOf("bg paging request");
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].value("hops").toInt(), 2);
    EXPECT_EQ(requests[1].value("source"), "chat_ui");
    const auto dups = logs.fieldsOf("bg paging skipped (dup claim)");
    ASSERT_EQ(dups.size(), 2);
    EXPECT_EQ(dups[1].value("prevAfter").toLongLong(), 100);
    EXPECT_EQ(dups[1].value("nextAfter").toLongLong(), 90);

    EXPECT_TRUE(client->paging().hasBackgroundPagingClaim("c1"));
    // Clearing forgets the cursor as well, so 100 is accepted again although the claim had reached
    // 150.
    client->paging().clearBackgroundPagingClaims("c1");
    EXPECT_FALSE(client->paging().hasBackgroundPagingClaim("c1"));
    EXPECT_TRUE(client->paging().requestBackgroundPage("c1", 100, "chat_ui"));
}

TEST_F(PagingTest, HopCapStopsAChainUntilTheNextAuthentication) {
    holdAnswers();
    LogCapture logs;
    for (int i = 1; i <= HistoryPager::kMaxPagingHops; ++i) {
        ASSERT_TRUE(client->paging().requestBackgroundPage("c1", i, "ws_global_bg")) << i;
    }
    // Both cursors lie beyond the last one claimed, so the refusals come from the cap. The logged
    // hop count is 101 both times: a refused request is not added to the chain.
    EXPECT_FALSE(client->paging().requestBackgroundPage("c1", 101, "ws_global_bg"));
    EXPECT_FALSE(client->paging().requestBackgroundPage("c1", 500, "ws_global_bg"));
    const auto capped = logs.fieldsOf("bg paging hops cap reached");
    ASSERT_EQ(capped.size(), 2);
    EXPECT_EQ(capped[0].value("hops").toInt(), 101);
    EXPECT_EQ(capped[1].value("hops").toInt(), 101);
    settle();
    EXPECT_EQ(syncCursors("c1").size(), HistoryPager::kMaxPagingHops);

    // A new authentication forgets every claim.
    logs.clear();
    realtime->pushEvent(
        account.userId,
        {{"type", "auth_success"}, {"userId", QString::number(account.userId)}, {"negotiatedProtocol", "json"}});
    ASSERT_TRUE(waitUntil([&] { return !client->paging().hasBackgroundPagingClaim("c1"); }));
    // The old chain had already used cursor 100, so its acceptance as hop 1 shows that both the
    // cursor and the count were dropped.
    EXPECT_TRUE(client->paging().requestBackgroundPage("c1", 100, "chat_ui"));
    ASSERT_EQ(logs.count("bg paging request"), 1);
    EXPECT_EQ(logs.fieldsOf("bg paging request").first().value("hops").toInt(), 1);
}

TEST_F(PagingTest, AChainFollowsTheServerUntilNothingIsLeft) {
    // With 450 messages and pages of 200, cursor 1 brings seqs 2 to 201, cursor 201 brings 202 to
    // 401 and cursor 401 the last 49. The wait also needs the claim to be gone, since the last
    // answer ends the chain.
    realtime->seedMessages("conv-long", 77, 450);
    ASSERT_TRUE(client->paging().requestBackgroundPage("conv-long", 1, "long_offline_backfill"));
    ASSERT_TRUE(waitUntil([&] {
        return syncCursors("conv-long").size() == 3 && client->pendingPersistence() == 0 &&
               !client->paging().hasBackgroundPagingClaim("conv-long");
    }));
    EXPECT_EQ(syncCursors("conv-long"), (QList<qint64>{1, 201, 401}));
    const QVariantList rows = runTask(
        db->messages().queryMessagesBySeq("conv-long", {.after = 0, .before = {}, .atLeast = {}, .limit = 1000}));
    // Seq 1 is missing because a page starts after its cursor, which leaves 200 + 200 + 49 = 449
    // rows, newest first.
    ASSERT_EQ(rows.size(), 449);
    EXPECT_EQ(rows.first().toMap().value("seq_id").toLongLong(), 450);
    EXPECT_EQ(rows.last().toMap().value("seq_id").toLongLong(), 2);
}

TEST_F(PagingTest, ContinuationTakesItsCursorFromTheAnswer) {
    holdAnswers();
    auto msg = [](qint64 seq) {
        return QVariantMap{{"id", QStringLiteral("m%1").arg(seq)},
                           {"conversationId", "c1"},
                           {"seqId", seq},
                           {"senderId", "9"},
                           {"content", "x"},
                           {"createdAt", 1000 + seq}};
    };
    struct Case {
        const char* name;
        bool claim;
        QVariantMap answer;
        std::optional<qint64> nextRequest;  // none: no further page
        bool claimAfter;
        int missingCursorWarnings;
    };
    // The highest seq is in the middle, so a derived cursor of 14 comes from the maximum and not
    // from the last entry, which is 12.
    const QVariantList page{msg(11), msg(14), msg(12)};
    // An opening request claims cursor 10. A given cursor of 30 is used as it is; a missing one or
    // 0 is replaced by the page's highest seq, with a warning. The claim ends when hasMore is not
    // the boolean true, and stays when more is left but no cursor can be found. A next cursor of
    // 10 equals the claimed one, so no request follows, and there is no warning because a cursor
    // was given.
    const QList<Case> cases{
        {"cursor given", true, {{"hasMore", true}, {"nextAfterSeqId", 30}, {"data", page}}, 30, true, 0},
        {"cursor derived from the page", true, {{"hasMore", true}, {"data", page}}, 14, true, 1},
        {"cursor 0 derived from the page",
         true,
         {{"hasMore", true}, {"nextAfterSeqId", 0}, {"data", page}},
         14,
         true,
         1},
        {"no cursor at all", true, {{"hasMore", true}, {"data", QVariantList{}}}, std::nullopt, true, 1},
        {"last page", true, {{"hasMore", false}, {"nextAfterSeqId", 30}, {"data", page}}, std::nullopt, false, 0},
        {"hasMore not a boolean",
         true,
         {{"hasMore", "true"}, {"nextAfterSeqId", 30}, {"data", page}},
         std::nullopt,
         false,
         0},
        {"no claim held", false, {{"hasMore", true}, {"nextAfterSeqId", 30}, {"data", page}}, std::nullopt, false, 0},
        {"cursor does not move",
         true,
         {{"hasMore", true}, {"nextAfterSeqId", 10}, {"data", QVariantList{}}},
         std::nullopt,
         true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one client; a claim left at 30 or 14 would refuse the opening request at
        // 10.
        client->paging().clearBackgroundPagingClaims("c1");
        if (c.claim) {
            ASSERT_TRUE(client->paging().requestBackgroundPage("c1", 10, "chat_ui"));
        }
        // The opening request must have reached the server before the frames are cleared, or it
        // would be counted as a continuation. The log capture starts after it for the same reason.
        settle();
        realtime->clearFrames();
        LogCapture logs;
        QVariantMap event = c.answer;
        event.insert("type", "sync_response");
        event.insert("conversationId", "c1");
        pushSyncResponse(event);
        // Gives a continuation time to arrive, so an empty cursor list means that none was sent.
        settle();
        const QList<qint64> cursors = syncCursors("c1");
        if (c.nextRequest) {
            EXPECT_EQ(cursors, QList<qint64>{*c.nextRequest});
            const auto req = logs.fieldsOf("bg paging request");
            ASSERT_EQ(req.size(), 1);
            EXPECT_EQ(req.first().value("source"), "ws_global_bg");
            EXPECT_EQ(req.first().value("hops").toInt(), 2);
        } else {
            EXPECT_TRUE(cursors.isEmpty());
        }
        EXPECT_EQ(client->paging().hasBackgroundPagingClaim("c1"), c.claimAfter);
        EXPECT_EQ(logs.count("bg paging missing nextAfterSeqId"), c.missingCursorWarnings);
    }
}

TEST_F(PagingTest, PrefetchAsksForUnreadConversationsWithoutMessagesInSpacedBatches) {
    ConsoleCapture console;
    // One conversation that already has a local message is left out.
    runTask(db->messages().upsertMessage({{"id", "local-1"},
                                          {"conversationId", "has-local"},
                                          {"seqId", 3},
                                          {"senderId", "9"},
                                          {"content", "x"},
                                          {"createdAt", 1}}));
    // Five entries to be skipped sit between u5 and u6: one with a local message, one already
    // read, one without a count, one whose id is a number and one without an id. None may take a
    // place in a batch, or the sizes 10, 10 and 3 would shift.
    QVariantList list;
    for (int i = 0; i < 23; ++i) {
        list.append(QVariantMap{{"id", QStringLiteral("u%1").arg(i)}, {"unreadCount", 2}});
        if (i == 5) {
            list.append(QVariantMap{{"id", "has-local"}, {"unreadCount", 4}});
            list.append(QVariantMap{{"id", "read"}, {"unreadCount", 0}});
            list.append(QVariantMap{{"id", "no-count"}});
            list.append(QVariantMap{{"id", 42}, {"unreadCount", 1}});
            list.append(QVariantMap{{"unreadCount", 1}});
        }
    }
    bool done = false;
    auto run = [](WsClient* c, QVariantList l, bool* flag) -> QCoro::Task<void> {
        co_await c->paging().prefetchConversationsBatch(std::move(l));
        *flag = true;
    };
    auto task = run(client, list, &done);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("v3_batch_sync") == 1; }));
    // This is one millisecond short of the 200 between batches, and settle shows that no second
    // batch is on its way. The next advance of 1 releases it.
    clock.advance(199);
    settle();
    EXPECT_EQ(framesOfType("v3_batch_sync"), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("v3_batch_sync") == 2; }));
    EXPECT_FALSE(done);
    clock.advance(200);
    ASSERT_TRUE(waitUntil([&] { return done && framesOfType("v3_batch_sync") == 3; }));

    QStringList asked;
    QList<int> sizes;
    for (const auto& f : realtime->framesOfType("v3_batch_sync")) {
        const QVariantList convs = f.event.value("conversations").toList();
        sizes.append(static_cast<int>(convs.size()));
        for (const QVariant& c : convs) {
            asked.append(c.toMap().value("conversationId").toString());
            EXPECT_EQ(c.toMap().value("afterSeqId").toInt(), 0);
        }
    }
    EXPECT_EQ(sizes, (QList<int>{10, 10, 3}));
    QStringList expected;
    for (int i = 0; i < 23; ++i) {
        expected.append(QStringLiteral("u%1").arg(i));
    }
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(console.contains("[Prefetch] batch fetching 10 conversations (1/3)"));
    EXPECT_TRUE(console.contains("[Prefetch] batch fetching 10 conversations (2/3)"));
    EXPECT_TRUE(console.contains("[Prefetch] batch fetching 3 conversations (3/3)"));
}

TEST_F(PagingTest, AListAnswerPrefetchesAndStoresTheLatestMessages) {
    realtime->seedMessages("fresh", 77, 60);
    realtime->pushEvent(account.userId,
                        {{"type", "v3_conversation_list_response"},
                         {"data", QVariantList{QVariantMap{{"id", "fresh"}, {"type", 1}, {"unreadCount", 60}}}}});
    ASSERT_TRUE(waitUntil([&] { return framesOfType("v3_batch_sync") == 1; }));
    // The query allows 100 rows and 60 messages exist, so 50 is what the batch answer brought. The
    // check for seq 60 shows that they reach up to the newest message.
    ASSERT_TRUE(waitUntil([&] {
        return runTask(
                   db->messages().queryMessagesBySeq("fresh", {.after = 0, .before = {}, .atLeast = {}, .limit = 100}))
                   .size() == 50;
    }));
    const QVariantList rows =
        runTask(db->messages().queryMessagesBySeq("fresh", {.after = 0, .before = {}, .atLeast = {}, .limit = 1}));
    EXPECT_EQ(rows.first().toMap().value("seq_id").toLongLong(), 60);
}

}  // namespace
}  // namespace qv::test
