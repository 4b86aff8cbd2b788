#include <qcoro/qcorosignal.h>

#include "chat_controller_fixture.h"
#include "im/content/chat_outbox.h"
#include "im/content/content_types.h"

namespace qv::test {
namespace {

using ChatSendTest = ChatControllerFixture;
using ChatGapFillTest = ChatControllerFixture;
using ChatPagingTest = ChatControllerFixture;
using ChatLifecycleTest = ChatControllerFixture;

bool isPendingEntry(const QVariantMap& m) { return parseIntOrZero(m.value("seqId")) == PENDING_SEQ_ID; }

TEST_F(ChatSendTest, PendingUntilTheAcknowledgementReplacesIt) {
    seedBoth(range(1, 5), 5);
    ChatMessageController& c = openDirect();
    ASSERT_EQ(c.messages().size(), 5);
    ASSERT_TRUE(c.sendText(QStringLiteral("你好")));
    const QString cid = newestClientId(c);
    ASSERT_FALSE(cid.isEmpty());
    EXPECT_TRUE(isPendingEntry(c.messages().first().toMap()));
    EXPECT_TRUE(c.hasSendTimer(cid));

    ASSERT_TRUE(waitUntil([&] { return !isPendingEntry(entryOf(c, cid)); }));
    EXPECT_EQ(c.messages().size(), 6);
    EXPECT_EQ(seqs(c), (QList<qint64>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(c.messages().first().toMap().value("text").toString(), QStringLiteral("你好"));
    EXPECT_TRUE(c.messages().first().toMap().value("isMe").toBool());
    EXPECT_EQ(c.localMaxSeqId(), 6);
    EXPECT_FALSE(c.hasSendTimer(cid));
    ASSERT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));
    // The time-out that would have failed it no longer fires.
    clock.advance(ChatMessageController::kSendTimeoutMs + 1);
    EXPECT_FALSE(entryOf(c, cid).value("sendFailed").toBool());
}

// The quote has one holder, the outbox: set on either side, seen on both,
// taken by the text it goes with. Stickers and dice take the text's road:
// pending in the list with a time-out until the server's copy replaces
// them, the dice with the face the server chose.
// Reads the outbox rows, then lets the server's held acknowledgements go
// and hands the rows back only once one has reached the client: the page
// gets rows older than an event it has already been sent.
QCoro::Task<QVariantList> readThenLetTheAckIn(QCoro::Task<QVariantList> read, server::RealtimeServer* realtime,
                                              WsClient* client) {
    QVariantList rows = co_await std::move(read);
    realtime->releaseHeldChatAcks();
    for (;;) {
        auto next = qCoro(client, &WsClient::messageEvent);
        const QVariantMap event = co_await std::move(next);
        if (event.value("type").toString() == QLatin1String("message_sent_ack")) {
            break;
        }
    }
    co_return rows;
}

// A message left in the outbox by the last run is acknowledged while the
// page that opens reads its first rows: the row shows the acknowledged
// message, not the "sending" state that was read.
TEST_F(ChatSendTest, AnAcknowledgementDuringTheFirstReadIsNotLost) {
    seedBoth(range(1, 2), 2);
    realtime->setHoldChatAcks(true);
    ChatMessageArgs args;
    args.conversationId = conv;
    args.content = QStringLiteral("回执来得晚");
    args.senderId = QString::number(account.userId);
    const QString cid = client->chat().send(args);
    ASSERT_TRUE(waitUntil([&] { return realtime->heldChatAckCount() == 1 && outboxRows().size() == 1; }));

    bool intercepted = false;
    auto read = [store = storeFile](std::optional<QString> of) { return store->getPendingMessages(of); };
    messages->pending = [&intercepted, read, this](std::optional<QString> of) {
        if (intercepted || of != conv) {
            return read(of);
        }
        intercepted = true;
        return readThenLetTheAckIn(read(of), realtime.get(), client);
    };
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(intercepted);
    const auto copies = std::count_if(c.messages().cbegin(), c.messages().cend(), [&](const ChatMessage& m) {
        return m.toMap().value("clientMessageId").toString() == cid;
    });
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(parseIntOrZero(entryOf(c, cid).value("seqId")), 3);
    EXPECT_EQ(entryOf(c, cid).value("text").toString(), args.content);
    EXPECT_FALSE(c.hasSendTimer(cid));
    EXPECT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));
}

TEST_F(ChatSendTest, QuoteStickerAndDiceGoThroughTheOneOutbox) {
    seedBoth(range(1, 3), 3);
    ChatMessageController& c = openDirect();
    const QVariantMap quoted = c.messages().first().toMap();
    int changed = 0;
    QObject::connect(&c, &ChatMessageController::changed, &c, [&changed] { ++changed; });
    c.outbox()->setReplyTarget(quoted);
    EXPECT_EQ(c.replyTargetValue().value("id"), quoted.value("id"));
    EXPECT_EQ(changed, 1);
    c.setReplyTarget({});
    EXPECT_FALSE(c.outbox()->replyTarget().has_value());
    c.setReplyTarget(quoted);
    ASSERT_TRUE(c.sendText(QStringLiteral("回复")));
    EXPECT_TRUE(c.replyTargetValue().isEmpty());
    EXPECT_FALSE(c.outbox()->replyTarget().has_value());
    const QString replyId = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return !isPendingEntry(entryOf(c, replyId)); }));
    const QVariantMap reply = realtime->storedMessages(conv).last().toMap();
    EXPECT_EQ(reply.value("replyToMessageId"), quoted.value("id"));
    EXPECT_EQ(reply.value("replyTo").toMap().value("content"), quoted.value("text"));

    // Entries made in the same millisecond: found by their content.
    const auto sentWith = [&c](const QString& text) {
        for (const ChatMessage& v : c.messages()) {
            if (v.toMap().value("text").toString() == text) return v.toMap().value("clientMessageId").toString();
        }
        return QString();
    };
    ASSERT_TRUE(c.sendSticker({{"id", "s1"}, {"original_url", "https://cdn.example/s1.png"}}));
    const QString sticker = sentWith(QStringLiteral("{\"url\":\"https://cdn.example/s1.png\"}"));
    ASSERT_FALSE(sticker.isEmpty());
    EXPECT_TRUE(isPendingEntry(entryOf(c, sticker)));
    EXPECT_EQ(entryOf(c, sticker).value("contentType").toInt(), 8);
    EXPECT_TRUE(c.hasSendTimer(sticker));

    ASSERT_TRUE(c.sendDice());
    const QString dice = sentWith(QStringLiteral("{\"type\":\"dice\"}"));
    ASSERT_FALSE(dice.isEmpty());
    EXPECT_TRUE(c.hasSendTimer(dice));
    ASSERT_TRUE(waitUntil([&] { return !isPendingEntry(entryOf(c, dice)) && !isPendingEntry(entryOf(c, sticker)); }));
    const QVariantMap rolled = decodeContentMap(contentOfMessage(entryOf(c, dice))).value_or(QVariantMap());
    EXPECT_EQ(rolled.value("type"), QStringLiteral("dice"));
    EXPECT_TRUE(rolled.value("value").toInt() >= 1 && rolled.value("value").toInt() <= 6)
        << rolled.value("value").toInt();
    EXPECT_FALSE(c.hasSendTimer(dice));

    // Without a conversation id neither leaves nor shows.
    ChatMessageController& nowhere = openChat({{{"type", 0}, {"isFriend", true}}, std::nullopt, false});
    EXPECT_FALSE(nowhere.sendDice());
    EXPECT_FALSE(nowhere.sendSticker({{"original_url", "https://cdn.example/s1.png"}}));
    EXPECT_TRUE(nowhere.messages().isEmpty());
}

TEST_F(ChatSendTest, ARefusalFailsTheEntryWithTheFriendlyToast) {
    seedBoth(range(1, 3), 3);
    realtime->setChatGuard([](qint64, const QString&) -> std::optional<QVariantMap> {
        return QVariantMap{{"code", "not_friend"}, {"reason", "the peer deleted you"}};
    });
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(c.sendText(QStringLiteral("hello")));
    const QString cid = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return entryOf(c, cid).value("sendFailed").toBool(); }));
    const QVariantMap failed = entryOf(c, cid);
    EXPECT_TRUE(isPendingEntry(failed));
    EXPECT_EQ(failed.value("failedAtMaxSeqId").toLongLong(), 3);
    EXPECT_FALSE(failed.contains("time"));
    EXPECT_FALSE(c.hasSendTimer(cid));
    EXPECT_TRUE(toasts.contains(QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试")));
    // A refused message is never replayed: no outbox row waits to be sent.
    ASSERT_TRUE(waitUntil([&] {
        const QVariantList rows = outboxRows();
        return rows.isEmpty() || (rows.size() == 1 && rows.first().toMap().value("send_status").toInt() == 1);
    }));
}

TEST_F(ChatSendTest, AFailedEntryResentUnderItsOwnIdIsConfirmedOnce) {
    seedBoth(range(1, 3), 3);
    bool refuse = true;
    realtime->setChatGuard([&refuse](qint64, const QString&) -> std::optional<QVariantMap> {
        if (!refuse) return std::nullopt;
        return QVariantMap{{"code", "not_friend"}, {"reason", "the peer deleted you"}};
    });
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(c.sendText(QStringLiteral("hello")));
    const QString cid = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return entryOf(c, cid).value("sendFailed").toBool(); }));
    // The peer writes meanwhile: the failed entry stays where it failed.
    const QVariantMap later = realtime->appendMessage(conv, peer.userId, QStringLiteral("later"));
    realtime->pushEvent(account.userId, {{"type", "new_message"}, {"data", later}});
    ASSERT_TRUE(waitUntil([&] { return c.localMaxSeqId() == 4; }));
    ASSERT_NE(newestClientId(c), cid);

    c.resendMessage(QStringLiteral("no-such-entry"));
    EXPECT_TRUE(entryOf(c, cid).value("sendFailed").toBool());

    refuse = false;
    c.resendMessage(cid);
    EXPECT_FALSE(entryOf(c, cid).value("sendFailed").toBool());
    EXPECT_EQ(newestClientId(c), cid);
    EXPECT_TRUE(c.hasSendTimer(cid));
    ASSERT_TRUE(waitUntil([&] { return !isPendingEntry(entryOf(c, cid)); }));
    EXPECT_EQ(seqs(c), (QList<qint64>{5, 4, 3, 2, 1}));
    EXPECT_EQ(realtime->storedMessages(conv).size(), 5);
    EXPECT_FALSE(c.hasSendTimer(cid));
    ASSERT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));

    // Confirmed now: a second resend sends nothing.
    c.resendMessage(cid);
    EXPECT_FALSE(c.hasSendTimer(cid));
    EXPECT_EQ(c.messages().size(), 5);
}

// The page's list is the only list of its pending entries: one taken out
// of it (removed, or the history cleared) stays out when the next message
// is sent.
TEST_F(ChatSendTest, APendingEntryTakenOutOfTheListNeverComesBack) {
    seedBoth(range(1, 3), 3);
    realtime->setIgnoredTypes({"chat_message"});  // everything stays pending
    ChatMessageController& c = openDirect();
    const std::function<void(ChatMessageController&, const QString&)> takeOut[] = {
        [](ChatMessageController& page, const QString& cid) { page.removeLocalMessage(cid); },
        [](ChatMessageController& page, const QString&) { page.clearMessages(); },
    };
    int round = 0;
    for (const auto& take : takeOut) {
        ++round;
        ASSERT_TRUE(c.sendText(QStringLiteral("gone %1").arg(round)));
        const QString gone = newestClientId(c);
        take(c, gone);
        ASSERT_TRUE(entryOf(c, gone).isEmpty());
        ASSERT_TRUE(c.sendText(QStringLiteral("next %1").arg(round)));
        EXPECT_TRUE(entryOf(c, gone).isEmpty()) << "round " << round;
        EXPECT_EQ(c.messages().first().toMap().value("text").toString(), QStringLiteral("next %1").arg(round));
    }
    EXPECT_EQ(c.messages().size(), 1);  // "next 2", after the clear
}

// A failed reply sent again still quotes its message: the resend's frame
// names it and the new outbox row keeps the quote for a later replay.
TEST_F(ChatSendTest, AResentReplyKeepsItsQuote) {
    seedBoth(range(1, 3), 3);
    bool refuse = true;
    realtime->setChatGuard([&refuse](qint64, const QString&) -> std::optional<QVariantMap> {
        if (!refuse) return std::nullopt;
        return QVariantMap{{"code", "busy"}, {"reason", "try later"}};
    });
    ChatMessageController& c = openDirect();
    const QVariantMap quoted = c.messages().last().toMap();
    c.setReplyTarget(quoted);
    ASSERT_TRUE(c.sendText(QStringLiteral("an answer")));
    const QString cid = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return entryOf(c, cid).value("sendFailed").toBool(); }));

    refuse = false;
    realtime->setHoldChatAcks(true);
    c.resendMessage(cid);
    ASSERT_TRUE(waitUntil([&] { return realtime->heldChatAckCount() == 1 && outboxRows().size() == 1; }));
    const QVariantMap frame = realtime->framesOfType("chat_message").last().event;
    EXPECT_EQ(frame.value("clientMessageId").toString(), cid);
    EXPECT_EQ(frame.value("replyToMessageId").toString(), quoted.value("id").toString());
    const QVariantMap row = outboxRows().first().toMap();
    const QVariantMap reply =
        QJsonDocument::fromJson(row.value("reply_to_json").toString().toUtf8()).object().toVariantMap();
    EXPECT_EQ(reply.value("messageId").toString(), quoted.value("id").toString());
    EXPECT_EQ(reply.value("content").toString(), quoted.value("text").toString());
    EXPECT_TRUE(
        QJsonDocument::fromJson(row.value("payload").toString().toUtf8()).object().contains("replyToMessageId"));
    realtime->releaseHeldChatAcks();
    ASSERT_TRUE(waitUntil([&] { return !isPendingEntry(entryOf(c, cid)); }));
    EXPECT_EQ(entryOf(c, cid).value("replyTo").toMap().value("messageId").toString(), quoted.value("id").toString());
}

TEST_F(ChatSendTest, ALostConnectionLeavesTheEntryWaitingAndTheReplayDeliversItOnce) {
    seedBoth(range(1, 3), 3);
    ChatMessageController& c = openDirect();
    // The server reads the message but neither stores nor answers it, then
    // the connection drops.
    realtime->setIgnoredTypes({"chat_message"});
    ASSERT_TRUE(c.sendText(QStringLiteral("lost")));
    const QString cid = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") == 1 && outboxRows().size() == 1; }));
    // Meanwhile the peer wrote: the sync after the local maximum brings it.
    realtime->appendMessage(conv, peer.userId, "while away");
    realtime->setIgnoredTypes({});
    syncCalls.clear();
    realtime->dropUser(account.userId);
    // Nobody refused it: while the connection is down it shows waiting.
    ASSERT_TRUE(waitUntil([&] { return client->status() != WsStatus::connected; }));
    EXPECT_TRUE(isPendingEntry(entryOf(c, cid)));
    EXPECT_FALSE(entryOf(c, cid).value("sendFailed").toBool());

    // The connection comes back on the manual clock; the page asks for
    // what came after its newest message once the client is ready again.
    auto back = [&] { return !isPendingEntry(entryOf(c, cid)) && !syncCalls.isEmpty() && c.localMaxSeqId() == 5; };
    for (int i = 0; i < 300 && !back(); ++i) {
        clock.advance(100);
        waitUntil(back, 5);
    }
    ASSERT_TRUE(waitUntil(back));
    // The replay's acknowledgement may come first (then the sync starts
    // after it, and the hole left below it is filled).
    EXPECT_GE(syncCalls.first().afterSeqId, 3);
    ASSERT_TRUE(waitUntil([&] { return seqs(c) == QList<qint64>{5, 4, 3, 2, 1}; }));
    int delivered = 0;
    // The server stored the message once: one entry of it in the list.
    for (const ChatMessage& v : c.messages()) {
        delivered += v.toMap().value("clientMessageId").toString() == cid ? 1 : 0;
    }
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(c.messages().size(), 5);
    ASSERT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));
}

// The server stores two messages but holds their acknowledgements past the
// time-out, so both show failed. The first one's acknowledgement then
// arrives; the second one's goes with the connection and its own copy
// comes back in the sync after the reconnect. Both end delivered, each
// once in the list, none left in the outbox, and neither was sent again.
TEST_F(ChatSendTest, MessagesAcknowledgedAfterTheirTimeOutEndDelivered) {
    seedBoth(range(1, 3), 3);
    ChatMessageController& c = openDirect();
    realtime->setHoldChatAcks(true);
    ASSERT_TRUE(c.sendText(QStringLiteral("迟到的确认")));
    const QString late = newestClientId(c);
    ASSERT_TRUE(c.sendText(QStringLiteral("同步回来的")));
    const QString synced = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return realtime->heldChatAckCount() == 2 && outboxRows().size() == 2; }));
    clock.advance(ChatMessageController::kSendTimeoutMs);
    ASSERT_TRUE(waitUntil([&] {
        const QVariantList rows = outboxRows();
        return entryOf(c, late).value("sendFailed").toBool() && entryOf(c, synced).value("sendFailed").toBool() &&
               rows.size() == 2 && rows.at(0).toMap().value("send_status").toInt() == 1 &&
               rows.at(1).toMap().value("send_status").toInt() == 1;
    }));

    realtime->releaseHeldChatAcks({late});
    ASSERT_TRUE(waitUntil([&] { return !isPendingEntry(entryOf(c, late)) && outboxRows().size() == 1; }));
    EXPECT_FALSE(entryOf(c, late).value("sendFailed").toBool());

    realtime->setHoldChatAcks(false);
    realtime->dropUser(account.userId);
    ASSERT_TRUE(waitUntil([&] { return client->status() != WsStatus::connected; }));
    ASSERT_TRUE(client->lastReconnectDelayMs());
    clock.advance(*client->lastReconnectDelayMs());
    const auto done = [&] { return !isPendingEntry(entryOf(c, synced)) && outboxRows().isEmpty(); };
    for (int i = 0; i < 100 && !done(); ++i) {
        clock.advance(100);
        waitUntil(done, 5);
    }
    ASSERT_TRUE(waitUntil(done)) << outboxRows().size();
    EXPECT_FALSE(entryOf(c, synced).value("sendFailed").toBool());
    EXPECT_EQ(seqs(c), (QList<qint64>{5, 4, 3, 2, 1}));
    EXPECT_EQ(realtime->framesOfType("chat_message").size(), 2);
}

TEST_F(ChatGapFillTest, AHoleThatNeverFillsIsTombstonedAfterSixTries) {
    // Shown: 71..79 and 83..100; the server lost 80..82.
    QList<qint64> local = range(71, 100);
    local.removeIf([](qint64 s) { return s >= 80 && s <= 82; });
    seedBoth(local, 100);
    realtime->setHeldBackSeqs(conv, {80, 81, 82});
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(waitUntil([&] { return historyAnswers >= 1; }));
    auto fills = [&] { return historyRequests().count(QStringLiteral("before 83 x5")); };
    ASSERT_TRUE(waitUntil([&] { return fills() == 1; }));
    const QString key = ChatPageSync::gapKey(conv, 80, 82);
    for (int attempt = 2; attempt <= ChatPageSync::kGapMaxAttempts; ++attempt) {
        passTime(ChatPageSync::kGapRetrySpacingMs);
        c.checkGaps(QStringLiteral("sync_response"), 0);
        ASSERT_TRUE(waitUntil([&] { return fills() == attempt; }));
    }
    EXPECT_FALSE(ChatPageSync::isTombstoned(key));
    passTime(ChatPageSync::kGapRetrySpacingMs);
    c.checkGaps(QStringLiteral("sync_response"), 0);
    EXPECT_TRUE(ChatPageSync::isTombstoned(key));
    EXPECT_EQ(fills(), ChatPageSync::kGapMaxAttempts);
    // A tombstoned hole is left alone while the page lives...
    passTime(ChatPageSync::kGapRetrySpacingMs);
    c.checkGaps(QStringLiteral("sync_response"), 0);
    EXPECT_EQ(fills(), ChatPageSync::kGapMaxAttempts);
    // ...and tried again once the conversation was closed and reopened.
    c.dispose();
    EXPECT_FALSE(ChatPageSync::isTombstoned(key));
}

TEST_F(ChatGapFillTest, FillsOfOneConversationStayWithinTheRateCap) {
    // Twenty one-seq holes among 61..100 (every other seq missing locally,
    // the server lost them).
    QList<qint64> local;
    QSet<qint64> lost;
    for (qint64 s = 61; s <= 100; ++s) {
        (s % 2 == 0 ? local.append(s) : void(lost.insert(s)));
    }
    seedBoth(local, 100);
    realtime->setHeldBackSeqs(conv, lost);
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(waitUntil([&] { return historyAnswers >= 1; }));
    settle();
    auto gapFetches = [&] {
        int n = 0;
        for (const QString& r : historyRequests()) {
            n += r.endsWith(QStringLiteral(" x3")) ? 1 : 0;  // one-seq holes ask for 3
        }
        return n;
    };
    // One check: the newest hole bypasses the cap, the others share it.
    ASSERT_TRUE(waitUntil([&] { return gapFetches() == 1 + ChatPageSync::kGapRateCap; }));
    passTime(ChatPageSync::kGapRetrySpacingMs);
    c.checkGaps(QStringLiteral("sync_response"), 0);
    // Within the same minute only the bypassing newest hole is asked again.
    ASSERT_TRUE(waitUntil([&] { return gapFetches() == 2 + ChatPageSync::kGapRateCap; }));
    settle();
    EXPECT_EQ(gapFetches(), 2 + ChatPageSync::kGapRateCap);
}

TEST_F(ChatPagingTest, AShortGapFillAnswerLeavesOlderPagingOn) {
    // The store has 41..100; the server has 1..105 but lost 103. Opening
    // syncs after 100, which leaves the hole 103 that a fill (asking for 3)
    // cannot close: its short answer says nothing about older history.
    seedBoth(range(41, 100), 105);
    realtime->setHeldBackSeqs(conv, {103});
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(waitUntil([&] { return historyRequests().contains(QStringLiteral("before 104 x3")); }));
    ASSERT_TRUE(waitUntil([&] { return historyAnswers >= 1; }));
    EXPECT_EQ(seqs(c).first(), 105);
    EXPECT_TRUE(c.hasMoreBefore());

    // The top of the list: the store has nothing below the oldest shown
    // message (71), the server does.
    ASSERT_EQ(seqs(c).last(), 71);
    c.onScroll(5000, 5000);
    EXPECT_TRUE(c.loadingMore());
    ASSERT_TRUE(waitUntil([&] { return !c.loadingMore(); }));
    EXPECT_EQ(seqs(c).last(), 41);  // from the store
    passTime(ChatMessageController::kLoadMoreSpacingMs);
    c.onScroll(5000, 5000);
    ASSERT_TRUE(waitUntil([&] { return !c.loadingMore(); }));
    EXPECT_EQ(seqs(c).last(), 11);  // from the server: 30 of 30 asked
    EXPECT_TRUE(c.hasMoreBefore());
    // Too soon after the page: nothing is asked.
    const QStringList asked = historyRequests();
    c.onScroll(5000, 5000);
    EXPECT_FALSE(c.loadingMore());
    EXPECT_EQ(historyRequests(), asked);
    passTime(ChatMessageController::kLoadMoreSpacingMs);
    c.onScroll(5000, 5000);
    ASSERT_TRUE(waitUntil([&] { return !c.loadingMore(); }));
    EXPECT_EQ(seqs(c).last(), 1);
    EXPECT_FALSE(c.hasMoreBefore());  // 10 of 30 asked
    EXPECT_EQ(seqs(c).size(), 104);
}

// An empty answer while a gap fill is owed one is the fill's: older paging
// stays on, and the older page's own empty answer after it ends paging.
TEST_F(ChatPagingTest, AnEmptyAnswerOwedToAGapFillLeavesOlderPagingOn) {
    seedBoth(range(71, 100), 105);
    realtime->setHeldBackSeqs(conv, {103});
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(waitUntil([&] { return historyRequests().count(QStringLiteral("before 104 x3")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return historyAnswers >= 1; }));
    ASSERT_EQ(seqs(c).last(), 71);

    // Neither the next fill nor the older page is answered by the server.
    realtime->setIgnoredTypes({"v3_query_messages"});
    passTime(ChatPageSync::kGapRetrySpacingMs);
    c.checkGaps(QStringLiteral("sync_response"), 0);
    ASSERT_TRUE(waitUntil([&] { return historyRequests().count(QStringLiteral("before 104 x3")) == 2; }));
    c.onScroll(5000, 5000);
    ASSERT_TRUE(waitUntil([&] { return historyRequests().contains(QStringLiteral("before 71 x30")); }));
    ASSERT_TRUE(c.loadingMore());

    const QVariantMap empty{{"type", "v3_query_messages_response"}, {"conversationId", conv}, {"data", QVariantList{}}};
    c.onEvent(empty);
    EXPECT_TRUE(c.hasMoreBefore());
    EXPECT_TRUE(c.loadingMore());
    c.onEvent(empty);
    EXPECT_FALSE(c.hasMoreBefore());
    EXPECT_FALSE(c.loadingMore());
}

TEST_F(ChatPagingTest, OpenedAtAStoredMessageItIsJumpedToAgainOnceTheNewerOnesAreIn) {
    // The store knows message 40 alone (a quote's target); the server has
    // 1..300. Opening at 40 shows it at once and syncs what follows in two
    // pages, which come in under it: the last jump is made after them.
    seedBoth({40}, 300);
    ChatMessageController& c = make({direct(), 40, false});
    QList<std::pair<qint64, qint64>> scrolls;  // the seq scrolled to, and the newest listed then
    QObject::connect(&c, &ChatMessageController::scrollToSeqRequested, &c, [&](qint64 seq) {
        scrolls.append({seq, seqs(c).first()});
    });
    runTask(c.open());
    ASSERT_TRUE(waitUntil([&] { return seqs(c).first() == 300; }));
    ASSERT_TRUE(waitUntil([&] { return !scrolls.isEmpty() && scrolls.last().second == 300; }))
        << (scrolls.isEmpty() ? -1 : scrolls.last().second);
    EXPECT_EQ(scrolls.last().first, 40);
    EXPECT_EQ(c.highlightedMessageId(), c.messages().at(seqs(c).indexOf(40)).toMap().value("id").toString());
}

TEST_F(ChatPagingTest, TheClearedBoundaryEndsPaging) {
    seedBoth(range(195, 230), 230);
    runTask(db->conversations().updateConversation(conv, {{"cleared_before_seq_id", 200}}));
    ChatMessageController& c = openDirect();
    ASSERT_EQ(seqs(c).last(), 201);
    const int asked = historyRequests().size();
    c.onScroll(900, 1000);
    EXPECT_FALSE(c.hasMoreBefore());
    EXPECT_FALSE(c.loadingMore());
    EXPECT_EQ(historyRequests().size(), asked);
}

TEST_F(ChatLifecycleTest, DisposeWhileOpeningLeavesNoLateCallback) {
    // Nothing local: an opening that ran on would ask for the newest page.
    seed(conv, 0, 0, 0, {}, QString::number(peer.userId));
    clearServerFrames();
    int lateSignals = 0;
    QObject probe;
    for (int i = 0; i < 1000; ++i) {
        auto c = std::make_unique<ChatMessageController>(
            ChatOpenRequest{direct(), std::nullopt, false},
            ChatServices{conversations(), media, groups, groupStore, transport, messages});
        auto opening = c->open();
        c->dispose();
        QObject::connect(c.get(), &ChatMessageController::changed, &probe, [&] { ++lateSignals; });
        QObject::connect(c.get(), &ChatPageSync::revisionChanged, &probe, [&] { ++lateSignals; });
        QObject::connect(c.get(), &ChatMessageController::opened, &probe, [&] { ++lateSignals; });
        if (i % 2 == 1) {
            c.reset();  // the page is gone before its opening ends
        }
        runTask(std::move(opening));
    }
    settle();
    EXPECT_EQ(lateSignals, 0);
    EXPECT_EQ(historyRequests(), QStringList{});
    EXPECT_EQ(client->activeConversationId(), std::nullopt);
}

}  // namespace
}  // namespace qv::test
