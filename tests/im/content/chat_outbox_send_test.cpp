// The text road against the local server: the real WebSocket client and
// store behind the transport and the message store, time on the manual
// clock.

#include <QSignalSpy>
#include <QUuid>

#include "core/base/debug_console.h"
#include "im/api/database_message_store.h"
#include "im/api/ws_chat_transport.h"
#include "im/content/chat_outbox.h"
#include "im/content/content_types.h"
#include "ws_test_support.h"

namespace qv::test {

namespace {

// Each test signs in one client and gets its own transport and store over that client and its
// database. The server, the clock and the databases come from WsFixture; a test then calls open()
// to build the outbox it examines.
class OutboxSendTest : public WsFixture {
protected:
    // The base set-up runs first because signIn, databases and realtime belong to it. db is read
    // from the end of databases straight after signIn, so nothing may add another database between
    // the two lines.
    void SetUp() override {
        WsFixture::SetUp();
        account = makeAccount("sender");
        client = &signIn(account);
        db = databases.back().get();
        ASSERT_TRUE(waitAuthenticated(*client));
        transport = std::make_shared<WsChatTransport>(*client);
        store = std::make_shared<DatabaseMessageStore>(*db);
        // The server reads chat messages but answers none: each test decides
        // when (and whether) the acknowledgement comes.
        realtime->setIgnoredTypes({"chat_message"});
    }
    // The outbox goes first. As a plain member it would otherwise live until the fixture object is
    // destroyed, which is after TearDown has returned and the base has taken down what the outbox
    // works on.
    void TearDown() override {
        outbox.reset();
        WsFixture::TearDown();
    }

    // The returned reference is good until the next open() or TearDown, since both destroy the
    // outbox behind it.
    ChatOutbox& open(const QVariantMap& conversation) {
        outbox = std::make_unique<ChatOutbox>(transport, store, conversation, QStringLiteral("c1"),
                                              QString::number(account.userId));
        return *outbox;
    }
    // Runs the database task to its end, so tests can poll it inside waitUntil. Failed sends are
    // listed too: the time-out test reads a row with send_status 1 through here.
    QVariantList outboxRows() { return runTask(db->outbox().getPendingMessages()); }
    // Uses EXPECT because gtest's ASSERT macros cannot return from a function that yields a value.
    // The empty map stands in when there is no entry, so first() is not called on an empty list.
    // Inside a waitUntil, each poll also checks that there is exactly one entry.
    QVariantMap onlyEntry() {
        EXPECT_EQ(outbox->messages().size(), 1);
        return outbox->messages().isEmpty() ? QVariantMap{} : outbox->messages().first().toMap();
    }
    // Plays the server's part: stores the message in c1, then pushes the stored form back as the
    // acknowledgement. The client id is what ties that answer to the waiting entry.
    void acknowledge(const QString& clientId, const QString& content) {
        const QVariantMap stored = realtime->appendMessage("c1", account.userId, content, clientId);
        realtime->pushEvent(account.userId, {{"type", "message_sent_ack"}, {"data", stored}});
    }

    WsAccount account;
    // Borrowed, like db below: the fixture only points at them and must not delete them.
    WsClient* client = nullptr;
    ImDatabase* db = nullptr;
    std::shared_ptr<ChatTransport> transport;
    std::shared_ptr<MessageStore> store;
    std::unique_ptr<ChatOutbox> outbox;
};

TEST_F(OutboxSendTest, EnterSendsTheCommandWithMentionsAndReplyAndTheAckReplacesTheEntry) {
    ChatOutbox& box = open({{"type", 1}});
    box.addMention("7");
    box.addMention("8");
    box.setReplyTarget(QVariantMap{{"id", "m9"}, {"senderId", "5"}, {"senderName", "甲"}, {"text", "原文"}});
    QSignalSpy scrolled(&box, &ChatOutbox::scrollToNewestRequested);

    // The entry, the scroll signal and the cleared mentions and reply are checked right after this
    // call without waiting, so they must be done before it returns. Only the frame and the
    // acknowledgement are waited for.
    EXPECT_EQ(box.sendInputText("hi", false), ChatOutbox::SendOutcome::sent);
    const QVariantMap entry = onlyEntry();
    const QString tempId = entry.value("clientMessageId").toString();
    // The client makes the id itself, a random UUID, and the entry uses it as its id as well until
    // the server's id arrives.
    EXPECT_EQ(QUuid::fromString(tempId).version(), QUuid::Random);
    EXPECT_EQ(entry.value("id"), tempId);
    EXPECT_EQ(entry.value("seqId").toLongLong(), PENDING_SEQ_ID);
    EXPECT_EQ(entry.value("time"), QStringLiteral("刚刚"));
    // Exact equality works because the manual clock stands still between the send and this check.
    EXPECT_EQ(entry.value("createdAt").toLongLong(), clock.nowMs());
    EXPECT_EQ(entry.value("replyTo").toMap().value("senderName"), QStringLiteral("甲"));
    EXPECT_EQ(scrolled.count(), 1);
    // Sending uses up the mentions and the reply target, so the next message does not carry them
    // again.
    EXPECT_TRUE(box.mentions().isEmpty());
    EXPECT_FALSE(box.replyTarget());

    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") >= 1; }));
    const QVariantMap frame = realtime->framesOfType("chat_message").first().event;
    EXPECT_EQ(frame.value("clientMessageId"), tempId);
    EXPECT_EQ(frame.value("conversationId"), "c1");
    EXPECT_EQ(frame.value("content"), "hi");
    EXPECT_EQ(frame.value("contentType").toInt(), 0);
    EXPECT_EQ(frame.value("mentions").toStringList(), (QStringList{"7", "8"}));
    EXPECT_EQ(frame.value("replyToMessageId"), "m9");

    // The outbox row stays until the acknowledgement.
    const QVariantList rows = outboxRows();
    // send_status 0 is the waiting state; a time-out turns it into 1.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().toMap().value("client_message_id"), tempId);
    EXPECT_EQ(rows.first().toMap().value("send_status").toInt(), 0);
    const QVariantMap reply = QJsonDocument::fromJson(rows.first().toMap().value("reply_to_json").toString().toUtf8())
                                  .object()
                                  .toVariantMap();
    // The stored reply renames two keys of the target: id becomes messageId and text becomes
    // content. The target had no contentType, and 0 is written for it.
    EXPECT_EQ(
        reply,
        (QVariantMap{
            {"messageId", "m9"}, {"senderId", "5"}, {"senderName", "甲"}, {"content", "原文"}, {"contentType", 0}}));

    acknowledge(tempId, "hi");
    // This is the first message in the conversation, so the confirmed entry gets seqId 1 in place
    // of PENDING_SEQ_ID. onlyEntry also proves that the acknowledgement changed the entry and did
    // not add a second one.
    ASSERT_TRUE(waitUntil([&] { return onlyEntry().value("seqId").toLongLong() == 1; }));
    EXPECT_FALSE(box.hasSendTimer(tempId));
    EXPECT_FALSE(onlyEntry().contains("sendFailed"));
    // The temporary id has given way to the server's id, which begins with "srv-".
    EXPECT_EQ(onlyEntry().value("id").toString().left(4), QStringLiteral("srv-"));
    ASSERT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));
    // An acknowledgement before the time-out leaves the confirmed message alone.
    clock.advance(ChatOutbox::kSendTimeoutMs);
    EXPECT_FALSE(onlyEntry().contains("sendFailed"));
}

TEST_F(OutboxSendTest, NoAckWithin30SecondsFailsTheEntryAndALateAckRevivesIt) {
    ChatOutbox& box = open({{"type", 0}, {"isFriend", true}});
    ASSERT_EQ(box.sendInputText("are you there", false), ChatOutbox::SendOutcome::sent);
    const QString tempId = onlyEntry().value("clientMessageId").toString();
    // Both the frame and the row must exist before the clock moves, so that the time-out has a
    // stored row whose status it can change.
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") >= 1 && outboxRows().size() == 1; }));

    // The two steps pin the limit: one millisecond short of kSendTimeoutMs nothing has failed, and
    // the last millisecond fails the entry.
    clock.advance(ChatOutbox::kSendTimeoutMs - 1);
    EXPECT_FALSE(onlyEntry().contains("sendFailed"));
    clock.advance(1);
    EXPECT_TRUE(isTrue(onlyEntry().value("sendFailed")));
    // Failing removes the "刚刚" label instead of leaving it beside the failure mark.
    EXPECT_FALSE(onlyEntry().contains("time"));
    // The value is 0 here because the list holds no confirmed message when the time-out strikes.
    EXPECT_EQ(onlyEntry().value("failedAtMaxSeqId").toLongLong(), 0);
    // The entry changes at once but the row is updated later, hence the wait. The row is kept with
    // status 1, not deleted.
    ASSERT_TRUE(waitUntil([&] {
        const QVariantList rows = outboxRows();
        return rows.size() == 1 && rows.first().toMap().value("send_status").toInt() == 1;
    }));

    // The late answer still finds the entry by its client id: the failure mark goes, the server's
    // seqId comes in and the row is dropped.
    acknowledge(tempId, "are you there");
    ASSERT_TRUE(waitUntil([&] { return onlyEntry().value("seqId").toLongLong() == 1; }));
    EXPECT_FALSE(onlyEntry().contains("sendFailed"));
    EXPECT_EQ(onlyEntry().value("clientMessageId"), tempId);
    ASSERT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));
}

TEST_F(OutboxSendTest, ARemovedEntryStopsItsTimerAndLeavesNoOutboxRow) {
    ChatOutbox& box = open({{"type", 1}});
    ASSERT_EQ(box.sendInputText("oops", false), ChatOutbox::SendOutcome::sent);
    const QString tempId = onlyEntry().value("clientMessageId").toString();
    // Waiting for the row first gives the later emptiness check its meaning: the row was there and
    // has been deleted.
    ASSERT_TRUE(waitUntil([&] { return outboxRows().size() == 1; }));
    QSignalSpy changed(&box, &ChatOutbox::messagesChanged);

    box.removeLocal(tempId);
    EXPECT_TRUE(box.messages().isEmpty());
    EXPECT_FALSE(box.hasSendTimer(tempId));
    ASSERT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));

    // A reconnect replays what the outbox holds: nothing of the removed
    // message; and its time-out never fires.
    realtime->clearFrames();
    realtime->dropAll();
    // Without this wait the check for a renewed sign-in below could pass at once on the old
    // connection.
    ASSERT_TRUE(waitUntil([&] { return !client->isAuthenticated(); }));
    // Forgets the signals raised by the removal itself, so that the count below covers only the
    // time after the drop.
    changed.clear();
    clock.advance(ChatOutbox::kSendTimeoutMs * 2);
    ASSERT_TRUE(waitAuthenticated(*client));
    EXPECT_EQ(framesOfType("chat_message"), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(box.messages().isEmpty());
}

// The limit counts UTF-16 units, not bytes: "字" is one unit but three bytes in UTF-8, so the
// accepted text is 15000 bytes long.
TEST_F(OutboxSendTest, FiveThousandUnitsAreSentAndOneMoreIsRefused) {
    ChatOutbox& box = open({{"type", 1}});
    QSignalSpy toasts(&box, &ChatOutbox::toastRequested);
    const QString longest(5000, u'字');
    // With 5001 units the text is refused as a whole, not cut: one toast and no entry.
    EXPECT_EQ(box.sendInputText(longest + u'字', false), ChatOutbox::SendOutcome::refused);
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.first().at(0), QStringLiteral("消息过长,请精简到 5000 字以内"));
    EXPECT_EQ(toasts.first().at(1), QStringLiteral("warning"));
    EXPECT_TRUE(box.messages().isEmpty());

    EXPECT_EQ(box.sendInputText(longest, false), ChatOutbox::SendOutcome::sent);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") >= 1; }));
    EXPECT_EQ(realtime->framesOfType("chat_message").first().event.value("content").toString().size(), 5000);
    EXPECT_EQ(toasts.count(), 1);
}

TEST_F(OutboxSendTest, LeavingThePageStopsEveryTimer) {
    ChatOutbox& box = open({{"type", 1}});
    ASSERT_EQ(box.sendInputText("bye", false), ChatOutbox::SendOutcome::sent);
    ASSERT_TRUE(waitUntil([&] { return outboxRows().size() == 1; }));
    QSignalSpy changed(&box, &ChatOutbox::messagesChanged);
    // Disposing stops the timers but leaves the messages readable, which is why onlyEntry still
    // works below. The entry simply stays unfailed, and a later send answers ignored.
    box.dispose();
    clock.advance(ChatOutbox::kSendTimeoutMs);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(isTrue(onlyEntry().value("sendFailed")));
    EXPECT_EQ(box.sendInputText("after", false), ChatOutbox::SendOutcome::ignored);
}

TEST_F(OutboxSendTest, StickersAndDiceLeaveAsPendingEntriesOfTypeEightUntilTheirAck) {
    ChatOutbox& box = open({{"type", 0}, {"isFriend", true}});
    QStringList printed;
    const DebugPrintFn previous = setDebugConsolePrint([&](const QString& line) { printed.append(line); });
    QSignalSpy scrolled(&box, &ChatOutbox::scrollToNewestRequested);
    ASSERT_TRUE(box.sendSticker({{"original_url", "https://s/cat.gif"}, {"thumbnail_url", "https://s/t.gif"}}));
    ASSERT_TRUE(box.sendDice());
    setDebugConsolePrint(previous);
    ASSERT_EQ(box.messages().size(), 2);
    EXPECT_EQ(scrolled.count(), 2);

    // The list runs newest first: the dice, sent second, is at index 0.
    const QVariantMap dice = box.messages().at(0).toMap();
    const QVariantMap sticker = box.messages().at(1).toMap();
    // Exactly the keys of an optimistic entry: no reply, no mentions.
    EXPECT_EQ(QSet<QString>(sticker.keyBegin(), sticker.keyEnd()),
              (QSet<QString>{"id", "clientMessageId", "text", "contentType", "senderId", "isMe", "seqId", "createdAt",
                             "failedAtMaxSeqId", "time"}));
    // Only original_url travels, under the key url; the thumbnail address is left out.
    EXPECT_EQ(sticker.value("text"), QStringLiteral("{\"url\":\"https://s/cat.gif\"}"));
    EXPECT_EQ(dice.value("text"), QStringLiteral("{\"type\":\"dice\"}"));
    for (const QVariantMap& entry : {sticker, dice}) {
        EXPECT_EQ(entry.value("contentType").toInt(), 8);
        EXPECT_EQ(entry.value("seqId").toLongLong(), PENDING_SEQ_ID);
        EXPECT_EQ(entry.value("time"), QStringLiteral("刚刚"));
        EXPECT_TRUE(box.hasSendTimer(entry.value("clientMessageId").toString()));
    }
    const QString stickerId = sticker.value("clientMessageId").toString();
    // Only the sticker writes debug lines. The count goes from 0 to 1 around its own merge, before
    // the dice is sent.
    EXPECT_EQ(printed, (QStringList{"[GHOST] sendSticker tempId=" + stickerId + ", msgCount_BEFORE=0",
                                    "[GHOST] sendSticker merged, msgCount_AFTER=1, pendingCount=1"}));

    // Frames arrive in sending order, the reverse of the message list: sticker first, then dice.
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") >= 2; }));
    const auto frames = realtime->framesOfType("chat_message");
    EXPECT_EQ(frames.at(0).event.value("contentType").toInt(), 8);
    EXPECT_EQ(frames.at(0).event.value("content"), sticker.value("text"));
    EXPECT_EQ(frames.at(1).event.value("content"), dice.value("text"));
    EXPECT_FALSE(frames.at(1).event.value("content").toString().contains("value"));

    // The server's copy brings the face.
    acknowledge(dice.value("clientMessageId").toString(), "{\"type\":\"dice\",\"value\":4}");
    ASSERT_TRUE(waitUntil([&] {
        const auto confirmed = box.findByClientMessageId(dice.value("clientMessageId").toString());
        return confirmed && confirmed->value("seqId").toLongLong() != PENDING_SEQ_ID;
    }));
    // Both sends are now past the limit, but only the sticker is still unanswered, so it alone
    // fails.
    clock.advance(ChatOutbox::kSendTimeoutMs);
    EXPECT_TRUE(isTrue(box.findByClientMessageId(stickerId)->value("sendFailed")));
    EXPECT_FALSE(box.findByClientMessageId(dice.value("clientMessageId").toString())->contains("sendFailed"));
}

TEST_F(OutboxSendTest, AStickerOrDiceWithoutAConversationIdOrAfterLeavingSendsNothing) {
    // Built directly rather than through open(), which always passes c1; here the conversation id
    // is missing.
    ChatOutbox orphan(transport, store, {{"type", 1}}, std::nullopt, QString::number(account.userId));
    EXPECT_FALSE(orphan.sendSticker({{"original_url", "https://s/cat.gif"}}));
    EXPECT_FALSE(orphan.sendDice());
    EXPECT_TRUE(orphan.messages().isEmpty());
    ChatOutbox left(transport, store, {{"type", 1}}, QStringLiteral("c1"), QString::number(account.userId));
    left.dispose();
    EXPECT_FALSE(left.sendDice());
    EXPECT_TRUE(left.messages().isEmpty());

    // Only the one sent afterwards reaches the server.
    ASSERT_TRUE(open({{"type", 1}}).sendDice());
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") >= 1; }));
    // The dice just sent acts as a marker: a frame from the earlier attempts would have gone out
    // before it over the same transport and made the count larger.
    EXPECT_EQ(framesOfType("chat_message"), 1);
}

}  // namespace
}  // namespace qv::test
