/*
 * Checks how a chat page finds holes in its message list, fills them, loads older messages and
 * turns database rows into what the screen shows. Fills and older pages try the local store first
 * and ask the server when the store falls short, so the fixture tests compare the frames the local
 * server received with the fields the page logged. The holes' retry, rate and tombstone
 * bookkeeping is static in ChatPageSync and shared by all pages; the fixture resets it before and
 * after each test. Time passes by moving the clock, so spacings and windows are exact to the
 * millisecond. The plain tests need neither server nor store.
 */
#include "chat_page_fixture.h"

namespace qv::test {
namespace {

using ChatGapTest = ChatPageFixture;
using ChatLoadMoreTest = ChatPageFixture;

// Gaps are closed ranges with both ends missing, listed newest first. Shown seqs 3, 10, 20, 11 are
// compared in order of seq, not of arrival: 20 and 11 leave 12 to 19, 11 and 10 leave nothing, 10
// and 3 leave 4 to 9. The cleared boundary trims a gap from below: 41 to 59 with 50 cleared
// becomes 51 to 59, and with 59 cleared it vanishes.
TEST(ChatPageGaps, HolesBetweenShownMessages) {
    struct Case {
        const char* name;
        QList<qint64> shown;
        qint64 cleared;
        QList<ChatGap> gaps;
    };
    const qint64 pending = ChatPageSync::kPendingSeqId;
    const QList<Case> cases{
        {"contiguous", {5, 4, 3}, 0, {}},
        {"two holes, newest first, in any shown order", {3, 10, 20, 11}, 0, {{12, 19}, {4, 9}}},
        {"pending entries are not neighbours", {pending, 10, pending, 12}, 0, {{11, 11}}},
        {"a pending entry above a hole-free list", {pending, 20, 19}, 0, {}},
        {"seq 0 is never a neighbour", {0, 5}, 0, {}},
        {"duplicates", {7, 7, 9}, 0, {{8, 8}}},
        {"hole entirely cleared", {60, 40}, 59, {}},
        {"hole starts above the cleared boundary", {60, 40}, 50, {{51, 59}}},
        {"cleared boundary below the hole", {60, 40}, 30, {{41, 59}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Merging and searching for gaps work on the list in memory, so the page gets no
        // conversation store and a transport and message store that do nothing.
        ChatPageSync page({{{"id", "g"}, {"type", 1}}, {}, false}, nullptr, std::make_shared<NoChatTransport>(),
                          std::make_shared<NoMessageStore>());
        QVariantList maps;
        int i = 0;
        for (qint64 seq : c.shown) {
            // Ids differ even where seqs repeat, so in the duplicates case both 7s reach the gap
            // search as separate messages and must not produce a gap between themselves.
            maps.append(QVariantMap{{"id", QStringLiteral("m%1").arg(i++)}, {"seqId", seq}});
        }
        page.mergeMessages(chatMessagesFromMaps(maps));
        EXPECT_EQ(page.findGaps(c.cleared), c.gaps);
    }
}

TEST_F(ChatGapTest, AHoleIsFilledFromTheStoreWhenItHoldsTheWholeRange) {
    seed("g", 1, 0, 0, range(41, 59));
    // Ten of the nineteen seqs from 41 to 59. A partly filled range counts as a miss, however many
    // rows it has.
    seed("h", 1, 0, 0, {41, 43, 45, 47, 49, 51, 53, 55, 57, 59});
    LogCapture logs;
    ChatPageSync& full = page({{{"id", "g"}, {"type", 1}}, {}, false});
    full.mergeMessages(chatMessagesFromMaps(
        {QVariantMap{{"id", "top"}, {"seqId", 60}}, QVariantMap{{"id", "bottom"}, {"seqId", 40}}}));
    runTask(full.fillGap("g", 41, 59, "scroll", true));
    // The 19 stored rows join the two messages at the ends, 60 and 40, which closes the hole
    // without a server request.
    EXPECT_EQ(full.messages().size(), 21);
    EXPECT_TRUE(full.findGaps(0).isEmpty());
    EXPECT_EQ(logs.fieldsOf("gap fill db-hit").first().value("dbRows").toInt(), 19);
    EXPECT_EQ(logs.count("gap fill ws fetch"), 0);
    EXPECT_TRUE(historyRequests().isEmpty());

    ChatPageSync& partial = page({{{"id", "h"}, {"type", 1}}, {}, false});
    runTask(partial.fillGap("h", 41, 59, "scroll", true));
    // The rows that were found are shown although the range is incomplete; the server is asked for
    // the whole range on top of that.
    EXPECT_EQ(partial.messages().size(), 10);
    const QVariantMap fetch = logs.fieldsOf("gap fill ws fetch").first();
    // The hole has 19 seqs and the request adds two, so it reaches past both ends. It is phrased
    // as "before 60", one above the hole's upper end, because the bound itself is excluded.
    EXPECT_EQ(fetch.value("limit").toInt(), 21);
    EXPECT_EQ(fetch.value("trigger"), "scroll");
    EXPECT_EQ(historyRequests(), QStringList{"before 60 x21"});
}

TEST_F(ChatGapTest, ServerFetchSizeIsTheHolePlusTwoWithinLimits) {
    ChatPageSync& p = page({{{"id", "g"}, {"type", 1}}, {}, false});
    runTask(p.fillGap("g", 5, 5, "t", true));
    runTask(p.fillGap("g", 100, 1099, "t", true));
    // One missing seq gives 1 + 2 = 3. The second hole has 1000 seqs and would give 1002, which is
    // cut to 30, so a single fill of a wide hole covers just its newest part.
    EXPECT_EQ(historyRequests(), (QStringList{"before 6 x3", "before 1100 x30"}));
}

TEST_F(ChatGapTest, RetriesOfOneHoleAreSpacedAndGivenUpAfterSix) {
    LogCapture logs;
    ChatPageSync& p = page({{{"id", "g"}, {"type", 1}}, {}, false});
    const QString key = ChatPageSync::gapKey("g", 10, 19);
    for (int attempt = 1; attempt <= 6; ++attempt) {
        runTask(p.fillGap("g", 10, 19, "t", true));
        // One millisecond short of the spacing, the repeated call must neither send a request nor
        // use up an attempt; otherwise the count would reach its limit before six requests had
        // gone out. The next step adds the missing millisecond, so the following round is due
        // exactly on the spacing.
        passTime(ChatPageSync::kGapRetrySpacingMs - 1);
        runTask(p.fillGap("g", 10, 19, "t", true));  // too soon: nothing
        passTime(1);
    }
    EXPECT_EQ(historyRequests().size(), 6);
    EXPECT_FALSE(ChatPageSync::isTombstoned(key));
    // The seventh due attempt is the one that gives up: it marks the hole and logs attempts = 7,
    // while the number of requests stays at six. Nothing is marked right after the sixth request,
    // which still gets its chance of an answer.
    runTask(p.fillGap("g", 10, 19, "t", true));
    EXPECT_TRUE(ChatPageSync::isTombstoned(key));
    const auto given = logs.fieldsOf("gap fill tombstoned");
    ASSERT_EQ(given.size(), 1);
    EXPECT_EQ(given.first().value("attempts").toInt(), 7);
    EXPECT_EQ(given.first().value("reason"), "server_hole_unresolvable");
    EXPECT_EQ(historyRequests().size(), 6);

    // Opening the conversation again forgets its holes, and only its own.
    ChatPageSync::clearStaticStateFor("g-other");
    EXPECT_TRUE(ChatPageSync::isTombstoned(key));
    // Clearing drops the attempt count together with the tombstone. Were the count kept, the next
    // fill would be an eighth attempt and would send nothing; instead it goes out as the seventh
    // request.
    ChatPageSync::clearStaticStateFor("g");
    EXPECT_FALSE(ChatPageSync::isTombstoned(key));
    runTask(p.fillGap("g", 10, 19, "t", true));
    EXPECT_EQ(historyRequests().size(), 7);
}

TEST_F(ChatGapTest, AConversationGetsTenCappedFillsPerMinute) {
    LogCapture logs;
    ChatPageSync& p = page({{{"id", "g"}, {"type", 1}}, {}, false});
    for (int i = 0; i < 10; ++i) {
        // Ten different holes, 1 to 5, 11 to 15 and so on, so the spacing between retries of one
        // hole plays no part and the conversation's budget is what runs out.
        runTask(p.fillGap("g", i * 10 + 1, i * 10 + 5, "t", false));
    }
    runTask(p.fillGap("g", 500, 505, "t", false));
    ASSERT_EQ(logs.count("gap fill rate-capped"), 1);
    EXPECT_EQ(logs.fieldsOf("gap fill rate-capped").first().value("attempts").toInt(), 10);
    EXPECT_EQ(logs.fieldsOf("gap fill rate-capped").first().value("windowSec").toInt(), 60);
    runTask(p.fillGap("g", 600, 605, "t", true));   // the newest hole is never capped
    runTask(p.fillGap("other", 1, 5, "t", false));  // another conversation has its own budget
    // Ten capped fills, the newest hole and the other conversation make 12. The refused fill of
    // 500 to 505 has sent nothing.
    EXPECT_EQ(historyRequests().size(), 12);

    passTime(ChatPageSync::kGapRateWindowMs + 1);
    // The hole that was refused goes through once the window has passed, so being capped postpones
    // a fill and does not give it up.
    runTask(p.fillGap("g", 500, 505, "t", false));
    EXPECT_EQ(historyRequests().size(), 13);
}

TEST_F(ChatGapTest, OneFillPerHoleAtATimeAndAFailedFillIsNotLeftRunning) {
    ChatPageSync& p = page({{{"id", "g"}, {"type", 1}}, {}, false});
    // The task starts running when it is called and stops at its store read, so it is already
    // marked as running when the second call for the same hole arrives. That call ends without a
    // request, and the first then sends the single one.
    auto first = p.fillGap("g", 10, 19, "t", true);
    runTask(p.fillGap("g", 10, 19, "t", true));  // the first is still reading the store
    runTask(std::move(first));
    EXPECT_EQ(historyRequests().size(), 1);

    LogCapture logs;
    bool failing = true;
    // Replaces the store's read by seq with one that can fail. The real store is captured by value
    // and the flag by reference, so clearing the flag later makes the same page read normally
    // again.
    messages->bySeq = [&failing, store = storeFile](QString c, std::optional<qint64> b, qint64 a,
                                                    std::optional<qint64> m, int l) {
        if (failing) {
            throw std::runtime_error("disk gone");
        }
        return store->queryMessagesBySeq(c, b, a, m, l);
    };
    ChatPageSync& q = page({{{"id", "g"}, {"type", 1}}, {}, false});
    runTask(q.fillGap("g", 30, 39, "t", true));
    ASSERT_EQ(logs.count("gap fill error"), 1);
    EXPECT_EQ(logs.fieldsOf("gap fill error").first().value("error"), "disk gone");
    failing = false;
    // Waits out the retry spacing, so that a running mark left behind by the failed fill would be
    // the one thing still holding the retry back. The single "before 40 x12" expected below shows
    // that the failed read sent nothing itself.
    passTime(ChatPageSync::kGapRetrySpacingMs);
    runTask(q.fillGap("g", 30, 39, "t", true));
    EXPECT_EQ(historyRequests(), (QStringList{"before 20 x12", "before 40 x12"}));
}

// Loading before seq 1000 reads rows down to 910, that is 1000 - 90, and takes up to 30 of them.
// Thirty rows satisfy the call; fewer make it ask the server as well, unless history is known to
// be exhausted. That request starts from 1000 again and not from the oldest row found. A short
// page counts as cut off when it stops well above the lower end: 988 does, 911 does not, and an
// empty result does not either.
TEST_F(ChatLoadMoreTest, OlderMessagesComeFromABoundedStoreWindowThenTheServer) {
    struct Case {
        const char* name;
        QList<qint64> stored;
        qint64 cleared;
        bool hasMoreBefore;
        int returned;
        QStringList requests;
        bool cutOff;
        bool exhausted;
    };
    const QList<Case> cases{
        {"a full page", range(900, 1000), 0, true, 30, {}, false, false},
        {"a short page", range(988, 999), 0, true, 12, {"before 1000 x30"}, true, false},
        {"a short page, history exhausted", range(988, 999), 0, false, 12, {}, true, true},
        {"the window reaches its lower end",
         range(911, 925) + range(990, 999),
         0,
         true,
         25,
         {"before 1000 x30"},
         false,
         false},
        {"only rows below the window", range(800, 909), 0, true, 0, {"before 1000 x30"}, false, false},
        {"never below the cleared boundary", range(900, 1000), 980, true, 19, {"before 1000 x30"}, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString conv = QStringLiteral("g%1").arg(++n);
        seed(conv, 1, 0, c.cleared, c.stored);
        ChatPageSync& p = page({{{"id", conv}, {"type", 1}}, {}, false});
        runTask(p.syncOnOpen());
        // Set after opening, so the case's own values are in place when loadMore runs. The frames
        // are cleared next because opening sends history requests of its own.
        p.setHasMoreBefore(c.hasMoreBefore);
        p.setLoadingMore(true);
        clearServerFrames();
        LogCapture logs;
        // Moves the clock off the opening time, so the timestamp checked below can come only from
        // this loadMore.
        passTime(7);
        runTask(p.loadMore(1000));
        EXPECT_EQ(logs.fieldsOf("load more db").first().value("returned").toInt(), c.returned);
        for (const ChatMessage& m : p.messages()) {
            EXPECT_GT(m.toMap().value("seqId").toLongLong(), c.cleared);
        }
        EXPECT_EQ(historyRequests(), c.requests);
        EXPECT_EQ(logs.count("load more db window cut-off"), c.cutOff ? 1 : 0);
        EXPECT_EQ(logs.count("load more exhausted"), c.exhausted ? 1 : 0);
        const QVariantMap window = logs.fieldsOf("load more window").first();
        // The logged lower end stays 910 even where history is cleared up to 980. The boundary is
        // applied on top of the window: 981 to 999 remain, which are the 19 rows of that case.
        EXPECT_EQ(window.value("minSeqId").toLongLong(), 910);
        // Without a server request no answer will come to end the loading state, so loadMore has
        // to drop the flag and stamp the time itself.
        if (c.requests.isEmpty()) {
            EXPECT_FALSE(p.loadingMore());
            EXPECT_EQ(p.lastLoadMoreAt(), clock.nowMs());
        } else {
            EXPECT_TRUE(p.loadingMore());  // until the server answers
            EXPECT_EQ(p.pendingHistoryConversationId(), conv);
        }
    }
}

TEST_F(ChatLoadMoreTest, AfterARecentHistoryResetOnlyTheServerIsAsked) {
    LogCapture logs;
    // Nothing is stored for this conversation, so opening it starts a recent-history session with
    // an empty list.
    ChatPageSync& p = open({{{"id", "fresh"}, {"type", 1}}, {}, false});
    ASSERT_TRUE(p.recentHistorySession());
    // Rows 10 to 39 would make a full page before 40, yet they must stay unused during such a
    // session: the list remains empty and the server is asked.
    storeMessages("fresh", range(1, 50));
    clearServerFrames();
    runTask(p.loadMore(40));
    EXPECT_EQ(historyRequests(), QStringList{"before 40 x30"});
    EXPECT_EQ(logs.fieldsOf("load more ws only").first().value("reason"), "recent_history_session");
    EXPECT_TRUE(p.messages().isEmpty());
}

TEST_F(ChatLoadMoreTest, WindowNeverReachesBelowZero) {
    seed("g", 1, 0, 0, range(1, 10));
    LogCapture logs;
    ChatPageSync& p = page({{{"id", "g"}, {"type", 1}}, {}, false});
    runTask(p.loadMore(11));
    // 11 - 90 would be -79, so the lower end is held at 0, and all ten stored rows still fall
    // inside the window.
    EXPECT_EQ(logs.fieldsOf("load more window").first().value("minSeqId").toLongLong(), 0);
    EXPECT_EQ(p.messages().size(), 10);
}

TEST(ChatPageView, RowsBecomeMessageMaps) {
    ChatPageSync page({{{"id", "g"}, {"type", 1}}, {}, false}, nullptr, std::make_shared<NoChatTransport>(),
                      std::make_shared<NoMessageStore>());
    // The name is the first non-empty one of myNickname, displayName and display_name. Empty
    // strings count as missing, which is why u2 ends up as "snake".
    page.setMemberMap({
        {"u1", {{"myNickname", "Nick"}, {"displayName", "Display"}, {"avatarUrl", "a1"}, {"role", 2}}},
        {"u2", {{"myNickname", ""}, {"displayName", ""}, {"display_name", "snake"}, {"avatar_url", "a2"}}},
        {"u3", {{"displayName", "Three"}}},
    });
    struct Case {
        const char* name;
        QVariantMap row;
        QVariantMap expected;
    };
    const QVariantMap base{{"id", "m1"}, {"content", "hi"}, {"seq_id", 4}, {"created_at", QVariant()}};
    auto with = [&base](QVariantMap extra) {
        QVariantMap r = base;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) r.insert(it.key(), it.value());
        return r;
    };
    const QList<Case> cases{
        {"nickname first",
         with({{"sender_id", "u1"}}),
         {{"senderName", "Nick"}, {"senderAvatar", "a1"}, {"senderRole", 2}, {"contentType", 0}}},
        {"snake-case fallbacks",
         with({{"sender_id", "u2"}}),
         {{"senderName", "snake"}, {"senderAvatar", "a2"}, {"senderRole", 0}}},
        {"display name, no avatar",
         with({{"sender_id", "u3"}}),
         {{"senderName", "Three"}, {"senderAvatar", QVariant()}}},
        {"not a member",
         with({{"sender_id", "u9"}, {"content_type", 3}}),
         {{"senderName", QVariant()}, {"contentType", 3}}},
        {"recalled", with({{"is_recalled", 1}}), {{"isRecalled", true}}},
        {"reply map", with({{"reply_to_json", R"({"id":"m0"})"}}), {{"replyTo", QVariantMap{{"id", "m0"}}}}},
        {"reply not a map", with({{"reply_to_json", "[1,2]"}}), {{"replyTo", QVariant()}}},
        {"reply empty", with({{"reply_to_json", ""}}), {{"replyTo", QVariant()}}},
        {"no time", base, {{"time", QStringLiteral("刚刚")}, {"seqId", 4}, {"text", "hi"}, {"isRecalled", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap m = page.toViewMessage(c.row).toMap();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            EXPECT_EQ(m.value(it.key()), it.value()) << it.key().toStdString();
            // A missing key yields an invalid QVariant, equal to the expected QVariant(), so the
            // comparison alone would accept a field that was left out.
            EXPECT_TRUE(m.contains(it.key())) << it.key().toStdString();
        }
    }
}

// The label depends on the calendar date and not on the hours elapsed. At 18:30, a message from
// 00:05 is 18 h 25 min old and shows the time alone, while one from 23:59 the day before is 18 h
// 31 min old and gets its date. A different year adds the year, even at 74 days. Both times are
// built in local time, so the labels do not depend on the machine's time zone.
TEST(ChatPageView, TimeLabels) {
    const QDateTime now(QDate(2026, 3, 15), QTime(18, 30));
    struct Case {
        std::optional<QDateTime> at;
        QString label;
    };
    const QList<Case> cases{
        {std::nullopt, QStringLiteral("刚刚")},
        {QDateTime(QDate(2026, 3, 15), QTime(0, 5)), QStringLiteral("00:05")},
        {QDateTime(QDate(2026, 3, 14), QTime(23, 59)), QStringLiteral("3月14日 23:59")},
        {QDateTime(QDate(2026, 1, 2), QTime(9, 7)), QStringLiteral("1月2日 09:07")},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 0)), QStringLiteral("2025年12月31日 23:00")},
    };
    for (const Case& c : cases) {
        const std::optional<qint64> ms = c.at ? std::optional<qint64>(c.at->toMSecsSinceEpoch()) : std::nullopt;
        EXPECT_EQ(ChatPageSync::timeLabel(ms, now.toMSecsSinceEpoch()), c.label);
    }
}

}  // namespace
}  // namespace qv::test
