/*
 * Drives a ChatMessageController with events, user input and time, and checks the messages, flags
 * and signals that its page relies on. Events are either handed directly to its handlers, where
 * the result can be checked at once, or pushed through the realtime test server and the WsClient,
 * where the test waits for the effect. Time-outs run on a test clock that moves only when a test
 * advances it. To keep a send unconfirmed, a test makes the server ignore or swallow it before
 * sending. Message lists run from newest to oldest, so first() is the latest entry.
 */
#include "chat_controller_fixture.h"
#include "core/base/debug_console.h"
#include "im/conversations/chat_list_controller.h"
#include "support/chat_list_parts.h"
#include "support/fake_group_channel.h"
#include "support/fake_group_store.h"

namespace qv::test {
namespace {

using ChatEventsTest = ChatControllerFixture;
using ChatStateTest = ChatControllerFixture;

// Builds a message as the server would send it. Id, text and time all follow from the arguments,
// so the same call gives the same message again: ("g", 2) yields id "g-s2", text "t2" and time
// 1002, and a higher seq is also a later time.
QVariantMap pageItem(const QString& conv, qint64 seq, const QString& sender = "77") {
    return {{"id", QStringLiteral("%1-s%2").arg(conv).arg(seq)},
            {"conversationId", conv},
            {"seqId", seq},
            {"senderId", sender},
            {"content", QStringLiteral("t%1").arg(seq)},
            {"createdAt", 1000 + seq}};
}

// Debug console lines for the life of a scope.
struct DebugLines {
    // The installed function captures `this`, so the object has to stay where it was built. The
    // function that was active before is kept for the destructor.
    DebugLines() {
        previous = setDebugConsolePrint([this](const QString& line) { lines.append(line); });
    }
    // Putting the former function back also ends the use of `lines`, which is about to be
    // destroyed.
    ~DebugLines() { setDebugConsolePrint(previous); }
    bool contains(const QString& part) const {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(part); });
    }
    QStringList lines;
    DebugPrintFn previous;
};

TEST_F(ChatEventsTest, ErrorsWithoutAMessageIdFailOnlyThisChatsSends) {
    seedBoth(range(1, 3), 3);
    realtime->setIgnoredTypes({"chat_message"});  // sends stay unconfirmed
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(c.sendText("one"));
    // Read right after the send, while the new entry is still the newest one.
    const QString cid = newestClientId(c);
    // `fails` is whether the pending entry must carry sendFailed after the event, `toasts` whether
    // the user is shown anything; the two are independent.
    struct Case {
        const char* name;
        QVariantMap event;
        bool fails;
        bool toasts;
    };
    // The order matters: all rows work on the same pending entry, and the only one that fails it
    // comes last. Placed earlier, it would leave sendFailed set for the rows that expect false.
    // The throttled sync row names this conversation but also another request type, so it must not
    // be taken for the refusal of a message.
    const QList<Case> cases{
        {"another conversation's refusal",
         {{"type", "error"}, {"message", "refused"}, {"conversationId", "other"}},
         false,
         true},
        {"a throttled sync command",
         {{"type", "error"}, {"message", "rate_limited"}, {"requestType", "v3_sync"}, {"conversationId", conv}},
         false,
         false},
        {"names no conversation", {{"type", "error"}, {"message", "rate_limited"}}, false, false},
        {"another message's id", {{"type", "error"}, {"message", "x"}, {"clientMessageId", "not-here"}}, false, true},
        {"rate limited in this chat",
         {{"type", "error"}, {"message", "rate_limited"}, {"conversationId", conv}},
         true,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Emptied for each row, so a toast of the row before is not counted again.
        toasts.clear();
        c.onEvent(k.event);
        EXPECT_EQ(entryOf(c, cid).value("sendFailed").toBool(), k.fails);
        EXPECT_EQ(!toasts.isEmpty(), k.toasts);
    }
    // By its id an error fails the entry wherever it came from, with the
    // friendly text, and ends the message's send.
    ASSERT_TRUE(c.sendText("two"));
    // A fresh entry is needed, since the first one has already failed in the table above.
    const QString second = newestClientId(c);
    toasts.clear();
    realtime->pushEvent(account.userId, {{"type", "error"}, {"message", "你们不是好友"}, {"clientMessageId", second}});
    ASSERT_TRUE(waitUntil([&] { return entryOf(c, second).value("sendFailed").toBool(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试")});
    // With the failure known there is nothing left to time out; a timer still running would fail
    // the same message a second time.
    EXPECT_FALSE(c.hasSendTimer(second));
    // An English error is the server's own diagnosis: the user is told the
    // send failed, and the diagnosis stays in the log.
    ASSERT_TRUE(c.sendText("three"));
    const QString third = newestClientId(c);
    toasts.clear();
    realtime->pushEvent(account.userId, {{"type", "error"},
                                         {"message", "conversationId, clientMessageId and content are required"},
                                         {"clientMessageId", third}});
    ASSERT_TRUE(waitUntil([&] { return entryOf(c, third).value("sendFailed").toBool(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("发送失败")});
}

TEST_F(ChatEventsTest, TimeOutFailsAnUnconfirmedSendWithoutAToast) {
    seedBoth(range(1, 2), 2);
    realtime->setIgnoredTypes({"chat_message"});
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(c.sendText("slow"));
    const QString cid = newestClientId(c);
    // Emptied after the send, so the check at the end speaks only of the time-out.
    toasts.clear();
    EXPECT_TRUE(c.hasSendTimer(cid));
    // The connection's time-out of the same length names only the message.
    clock.advance(ChatMessageController::kSendTimeoutMs);
    EXPECT_FALSE(c.hasSendTimer(cid));
    const QVariantMap failed = entryOf(c, cid);
    EXPECT_TRUE(failed.value("sendFailed").toBool());
    EXPECT_FALSE(failed.contains("time"));
    // The highest seq in the chat at the moment of failure, here 2 from the seeded messages 1 and
    // 2.
    EXPECT_EQ(failed.value("failedAtMaxSeqId").toLongLong(), 2);
    EXPECT_TRUE(toasts.isEmpty());
    // A late acknowledgement still confirms it.
    QVariantMap ack = pageItem(conv, 3, QString::number(account.userId));
    // The client id ties the acknowledgement to the entry already shown; the server's own id and
    // seq are new to the page.
    ack.insert("clientMessageId", cid);
    c.onEvent({{"type", "message_sent_ack"}, {"data", ack}});
    EXPECT_EQ(parseIntOrZero(entryOf(c, cid).value("seqId")), 3);
    // Two seeded messages and the sent one. A fourth would mean that the acknowledgement was added
    // beside the pending entry instead of taking its place.
    EXPECT_EQ(c.messages().size(), 3);
}

// The server stores the message but every answer is lost with a connection
// gone silent: failed at its time-out, the message shows waiting once the
// client gives the connection up, and the next connection's replay brings
// it back delivered, by the server's answer to the resend.
TEST_F(ChatEventsTest, AFailedSendShowsWaitingAfterTheConnectionIsLostAndEndsDelivered) {
    seedBoth(range(1, 2), 2);
    int presenceAnswers = 0;
    // Counts the answers that have reached the client, which the server's list of received frames
    // cannot tell.
    QObject::connect(client, &WsClient::presenceEvent, client, [&] { ++presenceAnswers; });
    ChatMessageController& c = openDirect();
    // What the opening asked has been answered: nothing more comes on this
    // connection once it falls silent.
    ASSERT_TRUE(
        waitUntil([&] { return realtime->framesOfType("presence_query").size() == 1 && presenceAnswers == 1; }));
    realtime->setSilent(true);
    ASSERT_TRUE(c.sendText("into the silence"));
    const QString cid = newestClientId(c);
    // The frame has to reach the server before time moves on, since the test is about a message
    // that was received but never answered.
    ASSERT_TRUE(waitUntil([&] { return realtime->framesOfType("chat_message").size() == 1; }));
    clock.advance(ChatMessageController::kSendTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return entryOf(c, cid).value("sendFailed").toBool(); }));
    // The clock moves in steps of one second, up to 40, and the event loop gets up to 20 ms after
    // each, so that the client can notice the silence and act on it. The loop ends as soon as the
    // connection is no longer up.
    for (int i = 0; i < 40 && client->status() == WsStatus::connected; ++i) {
        clock.advance(1'000);
        waitUntil([&] { return client->status() != WsStatus::connected; }, 20);
    }
    ASSERT_NE(client->status(), WsStatus::connected);
    EXPECT_TRUE(waitUntil([&] { return !entryOf(c, cid).value("sendFailed").toBool(); }));
    // Not failed and not yet numbered: the entry is back in the state of a message still on its
    // way.
    EXPECT_EQ(parseIntOrZero(entryOf(c, cid).value("seqId")), PENDING_SEQ_ID);

    // The server has to answer again before the reconnect delay runs out, or the new connection
    // would be met with silence too.
    realtime->setSilent(false);
    ASSERT_TRUE(client->lastReconnectDelayMs());
    // Advances by exactly the delay the client chose. The ASSERT before it makes sure that there
    // is one to read.
    clock.advance(*client->lastReconnectDelayMs());
    ASSERT_TRUE(waitUntil([&] { return parseIntOrZero(entryOf(c, cid).value("seqId")) == 3; }))
        << entryOf(c, cid).value("seqId").toString().toStdString();
    EXPECT_FALSE(entryOf(c, cid).value("sendFailed").toBool());
    // Two seeded and one sent. The resend carried a message the server already had, and no second
    // copy was stored.
    EXPECT_EQ(realtime->storedMessages(conv).size(), 3);
}

// The page's header tells what the connection is doing: it follows every
// change of the connection while the page is open.
TEST_F(ChatEventsTest, TheConnectionStateFollowsTheConnection) {
    seedBoth(range(1, 2), 2);
    ChatMessageController& c = openDirect();
    EXPECT_EQ(c.connectionState(), "connected");
    QStringList seen;
    // Records the state as read inside the signal, so the list at the end also proves that the
    // value has already changed when the signal is sent.
    QObject::connect(&c, &ChatMessageController::connectionStateChanged, &c, [&] { seen.append(c.connectionState()); });
    realtime->dropUser(account.userId);
    ASSERT_TRUE(waitUntil([&] { return client->status() == WsStatus::disconnected; }));
    EXPECT_EQ(c.connectionState(), "disconnected");
    ASSERT_TRUE(client->lastReconnectDelayMs());
    clock.advance(*client->lastReconnectDelayMs());
    ASSERT_TRUE(waitUntil([&] { return c.connectionState() == "connected"; }));
    // The whole sequence is compared, so a skipped state or a repeated signal would fail here.
    EXPECT_EQ(seen, (QStringList{"disconnected", "connecting", "connected"}));
}

// The message outlives its page: its time-out runs in the connection and
// fails the outbox row, while the closed page changes and shows nothing.
TEST_F(ChatEventsTest, ClosingThePageLeavesTheMessageToTheConnection) {
    seedBoth(range(1, 2), 2);
    realtime->setIgnoredTypes({"chat_message"});
    ChatMessageController& c = openDirect();
    EXPECT_EQ(client->activeConversationId(), conv);
    ASSERT_TRUE(c.sendText("unanswered"));
    const QString cid = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return outboxRows().size() == 1; }));
    // Connected only after the send and its outbox row are done, so the counter sees what happens
    // from the closing on. It joins three signals: state changes, list changes and toasts.
    int late = 0;
    QObject::connect(&c, &ChatMessageController::changed, &c, [&] { ++late; });
    QObject::connect(&c, &ChatMessageController::listChanged, &c, [&] { ++late; });
    QObject::connect(&c, &ChatMessageController::toastRequested, &c, [&] { ++late; });
    c.dispose();
    // The timer has to survive dispose(), because it belongs to the message and not to the page.
    EXPECT_TRUE(c.hasSendTimer(cid));
    EXPECT_EQ(client->activeConversationId(), std::nullopt);
    clock.advance(ChatMessageController::kSendTimeoutMs);
    EXPECT_FALSE(c.hasSendTimer(cid));
    // An error that names this very message reaches the closed page directly and must still cause
    // no signal.
    c.onEvent({{"type", "error"}, {"message", "x"}, {"clientMessageId", cid}});
    EXPECT_EQ(late, 0);
    // The row stays, failed, for the page to offer a resend.
    ASSERT_TRUE(waitUntil([&] {
        // The outbox row is written in the background, hence the wait. It must be the same single
        // row, now with send_status 1.
        const QVariantList rows = outboxRows();
        return rows.size() == 1 && rows.first().toMap().value("send_status").toInt() == 1;
    }));

    // A page closing while another conversation is the open one leaves it.
    ChatMessageController& d = openDirect();
    // Changed behind the page's back, as when another chat was opened in the meantime. dispose()
    // may reset the active conversation only if it is still its own; otherwise it would clear the
    // id of the chat now open.
    client->setActiveConversationId(QStringLiteral("elsewhere"));
    d.dispose();
    EXPECT_EQ(client->activeConversationId(), QStringLiteral("elsewhere"));
}

TEST_F(ChatEventsTest, SendFailedRecallDeleteAndGhosts) {
    seedBoth(range(1, 4), 4);
    ChatMessageController& c = openDirect();
    toasts.clear();
    c.onEvent({{"type", "message_send_failed"}, {"data", QVariantMap{{"conversationId", conv}}}});
    EXPECT_EQ(toasts, QStringList{QStringLiteral("发送失败")});

    // Recalling the quoted and pinned message.
    const QVariantMap target = c.messages().at(1).toMap();
    // Index 1 in a list that starts with the newest of seqs 1 to 4 is the message with seq 3.
    const QString id = target.value("id").toString();
    // Set as the reply target first, so that the recall has a quote to take away.
    c.setReplyTarget(target);
    c.onEvent({{"type", "message_recalled"},
               {"data", QVariantMap{{"conversationId", conv}, {"messageId", id}, {"silent", true}}}});
    // A recalled message keeps its place in the list and is only flagged, whereas a deletion takes
    // the entry out.
    EXPECT_TRUE(c.messages().at(1).toMap().value("isRecalled").toBool());
    EXPECT_TRUE(c.messages().at(1).toMap().value("isSilentRecall").toBool());
    EXPECT_TRUE(c.replyTargetValue().isEmpty());

    // The message id is right but the conversation is not, so the entry has to stay: both must
    // match.
    c.onEvent({{"type", "message_deleted"}, {"data", QVariantMap{{"conversationId", "other"}, {"messageId", id}}}});
    EXPECT_EQ(c.messages().size(), 4);
    c.onEvent({{"type", "message_deleted"}, {"data", QVariantMap{{"conversationId", conv}, {"messageId", id}}}});
    EXPECT_EQ(c.messages().size(), 3);

    // A ghost: a pending copy stays while its confirmed copy arrives by a
    // page; the page's clean-up removes it.
    c.onEvent(
        {{"type", "message_sent_ack"},
         {"data", QVariantMap{{"conversationId", "other"}, {"clientMessageId", "zzz"}}}});  // another chat: no change
    EXPECT_EQ(c.messages().size(), 3);

    // A deletion made on this device takes the message out as well.
    const QString shown = c.messages().first().toMap().value("id").toString();
    c.onEvent(
        {{"type", "message_deleted_local"}, {"data", QVariantMap{{"conversationId", conv}, {"messageId", shown}}}});
    EXPECT_EQ(c.messages().size(), 2);
}

TEST_F(ChatEventsTest, HistoryAnswersAreMatchedAndFiltered) {
    seed(conv, 0, 0, 0, {}, QString::number(peer.userId));
    ChatMessageController& c = make({direct(), std::nullopt, false});
    runTask(c.open());  // cold: asks for the newest 100
    // The server's (empty) answer may already be on its way; take it first.
    ASSERT_TRUE(waitUntil([&] { return historyAnswers >= 1; }));
    // Even an empty answer ends the first loading; otherwise an empty chat would show as loading
    // for good.
    EXPECT_FALSE(c.initialLoading());
    EXPECT_FALSE(c.hasMoreBefore());  // 0 of 100

    // An empty answer without a conversation is someone else's now.
    c.onEvent({{"type", "v3_query_messages_response"}, {"data", QVariantList{}}});
    // A page for another conversation changes nothing.
    c.onEvent({{"type", "v3_query_messages_response"}, {"data", QVariantList{pageItem("other", 5)}}});
    EXPECT_TRUE(c.messages().isEmpty());

    QVariantList page;
    // Seqs 95 to 110 lie on both sides of the clearing point 100.
    for (qint64 s = 95; s <= 110; ++s) {
        page.append(pageItem(conv, s));
    }
    // Written before the next controller is opened, which takes the clearing point from the stored
    // row. The controller opened above did so before this update.
    runTask(db->conversations().updateConversation(conv, {{"cleared_before_seq_id", 100}}));
    ChatMessageController& cleared = openChat({direct(), std::nullopt, false});
    ASSERT_EQ(cleared.clearedBeforeSeqId(), 100);
    cleared.onEvent({{"type", "sync_response"}, {"conversationId", conv}, {"data", page}});
    // Of the 16 messages, 95 to 100 fall at or below the clearing point and are dropped; 101 to
    // 110 remain, which makes 10.
    EXPECT_EQ(seqs(cleared).size(), 10);
    EXPECT_EQ(seqs(cleared).last(), 101);
}

TEST_F(ChatEventsTest, SyncPagesChainOnceAndPushesReportReadPoints) {
    seedBoth(range(1, 5), 5);
    int claims = 0;
    // Stands in for the transport's paging claim. The first request is granted and the next one
    // turned down as a duplicate. 500 is the nextAfterSeqId of the response and not the seq 6 of
    // its message, so the next page starts where the server said.
    transport->claim = [&](QString, qint64 after, QString source, int) {
        ++claims;
        EXPECT_EQ(after, 500);
        EXPECT_EQ(source, "chat_ui");
        return claims == 1 ? ChatPagingClaimResult::ok : ChatPagingClaimResult::duplicated;
    };
    ChatMessageController& c = openDirect();
    // Created after the chat has opened, so it holds only lines printed from here on.
    DebugLines debug;
    QVariantList page{pageItem(conv, 6)};
    const QVariantMap more{{"type", "sync_response"},
                           {"conversationId", conv},
                           {"data", page},
                           {"hasMore", true},
                           {"nextAfterSeqId", 500}};
    c.onEvent(more);
    EXPECT_FALSE(debug.contains("chat_ui claim rejected"));
    // The identical response again: the chat still asks for the claim, and the refusal shows up in
    // the debug line.
    c.onEvent(more);
    EXPECT_EQ(claims, 2);
    EXPECT_TRUE(debug.contains(QStringLiteral("[Sync] chat_ui claim rejected for ") + conv + " (dup or cap)"));

    // A push while scrolled up: merged, no read point; at the bottom: its seq.
    readPoints.clear();
    // 400 away from the newest message. The user is reading older ones, so a new arrival must not
    // count as read.
    c.onScroll(400, 2000);
    c.onEvent({{"type", "new_message"}, {"data", pageItem(conv, 7)}});
    // The message is in the list although no read point was sent for it.
    EXPECT_EQ(seqs(c).first(), 7);
    EXPECT_TRUE(readPoints.isEmpty());
    c.onScroll(0, 2000);
    c.onEvent({{"type", "new_message"}, {"data", pageItem(conv, 8)}});
    // One report in all: seq 8, and nothing separate for the 7 that arrived before.
    ASSERT_EQ(readPoints.size(), 1);
    EXPECT_EQ(readPoints.first().second, 8);
}

TEST_F(ChatStateTest, ReadPointsConversationKeysAndGroupSettings) {
    seedBoth(range(1, 3), 3);
    ChatMessageController& c = openDirect();
    int changed = 0;
    QObject::connect(&c, &ChatMessageController::changed, &c, [&] { ++changed; });
    const QString me = QString::number(account.userId);
    // This account's own read point, perhaps from another device, says nothing about the other
    // side and must leave the peer's mark at 0.
    c.onEvent({{"type", "read_point_updated"}, {"conversationId", conv}, {"userId", me}, {"readSeqId", 90}});
    EXPECT_EQ(c.peerReadSeqId(), 0);
    // First 90, then 80: a late, lower value must not move the mark back.
    c.onEvent({{"type", "read_point_updated"}, {"conversationId", conv}, {"userId", "77"}, {"readSeqId", 90}});
    c.onEvent({{"type", "read_point_updated"}, {"conversationId", conv}, {"userId", "77"}, {"readSeqId", 80}});
    EXPECT_EQ(c.peerReadSeqId(), 90);
    // The row is written in the background, so the stored value is waited for.
    ASSERT_TRUE(waitUntil([&] {
        const auto row = runTask(db->conversations().getConversation(conv));
        return row && row->value("peer_read_seq_id").toLongLong() == 90;
    }));

    changed = 0;
    c.onEvent({{"type", "conversation_updated"}, {"data", QVariantMap{{"id", conv}, {"peerRemark", "Remark"}}}});
    EXPECT_EQ(c.conversation().value("peerRemark").toString(), "Remark");
    EXPECT_EQ(changed, 1);
    // The same update once more. Neither a signal nor a new revision may follow, since nothing
    // differs from what the chat holds.
    const int revision = c.revision();
    c.onEvent({{"type", "conversation_updated"}, {"data", QVariantMap{{"id", conv}, {"peerRemark", "Remark"}}}});
    EXPECT_EQ(changed, 1);  // nothing new
    EXPECT_EQ(c.revision(), revision);
}

TEST_F(ChatStateTest, MembersArrivingLaterNameTheSendersWhateverTheIdsType) {
    const QString group = "g_names";
    seed(group, 1, 0, 0, {});
    ChatMessageController& c = openChat({{{"id", group}, {"type", 1}}, std::nullopt, false});
    // History that names no sender, one id as text and one as a number.
    QVariantMap numeric = pageItem(group, 2);
    // Replaces the text id by a number. The members' answer uses text ids, so 78 has to match
    // "78".
    numeric.insert("senderId", 78);
    c.onEvent({{"type", "new_message"}, {"data", pageItem(group, 1)}});
    c.onEvent({{"type", "new_message"}, {"data", numeric}});
    ASSERT_EQ(c.messages().size(), 2);
    c.onGroupEvent(
        {{"type", "group_members_response"},
         {"data",
          QVariantList{QVariantMap{{"userId", "77"}, {"displayName", "Seven"}},
                       QVariantMap{{"userId", "78"}, {"displayName", "Eight"}, {"avatarUrl", "https://a/8.png"}}}}});
    QStringList names;
    for (const ChatMessage& m : c.messages()) names << m.toMap().value("senderName").toString();
    // Sorted because only the set of names matters here, not which message comes first.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Eight", "Seven"}));

    // An entry made while the answer was on its way (a page read from the
    // store before it came) is merged after the fill has run: it learns its
    // sender too.
    QVariantMap made{{"id", group + "-s3"}, {"senderId", "78"}, {"seqId", 3}, {"text", "t3"}, {"createdAt", 1003}};
    // Added directly, without an event, and without a sender name. The members are known by now,
    // so the merge itself has to supply name and avatar.
    c.mergeMessages({ChatMessage::fromMap(made)});
    ASSERT_EQ(c.messages().size(), 3);
    EXPECT_EQ(c.messages().first().toMap().value("senderName").toString(), "Eight");
    EXPECT_EQ(c.messages().first().toMap().value("senderAvatar").toString(), "https://a/8.png");
}

TEST_F(ChatStateTest, GroupSettingsMembersAndMentions) {
    const QString group = "g_chat";
    seed(group, 1, 0, 0, {});
    ChatMessageController& c = openChat({{{"id", group}, {"type", 1}}, std::nullopt, false});
    const QString me = QString::number(account.userId);
    // Only user 5 is muted. The chat is muted as a whole, but this account is not muted by name,
    // and the two flags are kept apart.
    c.onGroupSettings({{"conversationId", group}, {"muteAll", true}, {"mutedMembers", QVariantList{"5"}}});
    EXPECT_TRUE(c.muteAll());
    EXPECT_FALSE(c.selfMuted());
    // The setting is also mirrored into the conversation map, under the stored column's name and
    // as a number.
    EXPECT_EQ(c.conversation().value("mute_all").toInt(), 1);
    // The answer for another group must not fill, or empty, this chat's members.
    c.onGroupEvent({{"type", "group_members_response"}, {"conversationId", "other"}, {"data", QVariantList{}}});
    EXPECT_TRUE(c.memberMap().isEmpty());
    // Role 1 makes this account an admin but not the owner. The event names no conversation and is
    // still accepted, and the member count follows from its two entries.
    c.onGroupEvent({{"type", "group_members_response"},
                    {"data", QVariantList{QVariantMap{{"userId", me}, {"role", 1}},
                                          QVariantMap{{"userId", "77"}, {"displayName", "Seven"}}}}});
    EXPECT_TRUE(c.isAdminOrOwner());
    EXPECT_FALSE(c.isOwner());
    EXPECT_EQ(c.conversation().value("memberCount").toInt(), 2);
    c.onEvent({{"type", "new_message"}, {"data", pageItem(group, 1)}});
    EXPECT_EQ(c.messages().first().toMap().value("senderName").toString(), "Seven");

    struct Case {
        const char* text;
        int cursor;
        bool active;
        QString query;
    };
    // Only the text from an @ up to the cursor counts, and it is lower-cased: "hi @LI" with the
    // cursor at 6 gives "li". A space or a line break after the @ ends the mention, a lone @ opens
    // it with an empty query, and in "a@b" the cursor at 0 stands before the @.
    const QList<Case> cases{{"hi @LI", 6, true, "li"},
                            {"hi @LI ", 7, false, "li"},
                            {"@", 1, true, ""},
                            {"a@b", 0, false, ""},
                            {"mail @x\ny", 9, false, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        c.onInputChanged(QString::fromUtf8(k.text), k.cursor);
        EXPECT_EQ(c.mentionActive(), k.active);
        // The query is compared only while the picker is open.
        if (k.active) {
            EXPECT_EQ(c.mentionQuery(), k.query);
        }
    }
    // No picker in a one-to-one chat.
    ChatMessageController& d = openDirect();
    // The same input that opened the picker in the group above.
    d.onInputChanged("hi @LI", 6);
    EXPECT_FALSE(d.mentionActive());
}

TEST_F(ChatStateTest, AKeystrokeTellsOnlyTheMentionPickerAndOnlyWhenItsStateMoved) {
    const QString group = "g_keys";
    seed(group, 1, 0, 0, {});
    ChatMessageController& c = openChat({{{"id", group}, {"type", 1}}, std::nullopt, false});
    int changed = 0;
    int mention = 0;
    QObject::connect(&c, &ChatMessageController::changed, &c, [&] { ++changed; });
    QObject::connect(&c, &ChatMessageController::mentionStateChanged, &c, [&] { ++mention; });
    // The counts add up over the rows. "hi @" opens the picker (1), "hi @l" changes the query (2),
    // the space closes it (3), and the x after it changes nothing (still 3). Letters typed before
    // the @ give no signal.
    const struct {
        const char* text;
        int mentionSignals;  // in total so far
    } keys[] = {{"h", 0}, {"hi", 0}, {"hi ", 0}, {"hi @", 1}, {"hi @l", 2}, {"hi @l ", 3}, {"hi @l x", 3}};
    for (const auto& k : keys) {
        const QString text = QString::fromUtf8(k.text);
        // The cursor is put at the end of the text, as it is after typing.
        c.onInputChanged(text, int(text.size()));
        EXPECT_EQ(mention, k.mentionSignals) << k.text;
    }
    EXPECT_EQ(changed, 0);  // the message list is not walked again
}

TEST_F(ChatStateTest, AGroupOpensWithTheSettingsItsConversationCarriesUntilTheServerSaysOtherwise) {
    const QString group = "g_open";
    seed(group, 1, 0, 0, {});
    const QString me = QString::number(account.userId);
    // The defaults are what a group with nothing stored must show: everything off, no announcement
    // and addFriendMode 1.
    struct State {
        bool muteAll = false, blockLinks = false, selfMuted = false, shown = false;
        int addFriendMode = 1;
        QString text;
    };
    // The states are given by position: muteAll, blockLinks, selfMuted, shown, addFriendMode,
    // text. Both spellings of a key have to give the same result. A read announcement keeps its
    // text but is not shown, and of a list only the first entry is used.
    const struct {
        const char* what;
        QVariantMap keys;
        State state;
    } cases[] = {
        {"nothing stored", {}, {}},
        {"camel keys",
         {{"muteAll", true}, {"blockLinks", true}, {"addFriendMode", 0}},
         {true, true, false, false, 0, ""}},
        {"stored columns",
         {{"mute_all", 1}, {"block_links", 1}, {"add_friend_mode", 2}},
         {true, true, false, false, 2, ""}},
        {"an unread announcement", {{"announcement", "明早九点开会"}}, {false, false, false, true, 1, "明早九点开会"}},
        {"a read one",
         {{"announcement", "明早九点开会"}, {"announcementRead", true}},
         {false, false, false, false, 1, "明早九点开会"}},
        {"the list of announcements",
         {{"announcement", R"([{"content":"新的一条"},{"content":"旧的"}])"}},
         {false, false, false, true, 1, "新的一条"}},
        {"muted member", {{"mutedMembers", QVariantList{"5", me}}}, {false, false, true, false, 1, ""}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QVariantMap conversation{{"id", group}, {"type", 1}};
        // Adds the row's keys to the bare id and type, so each case differs from the first only by
        // what it names.
        conversation.insert(k.keys);
        ChatMessageController& c = openChat({conversation, std::nullopt, false});
        EXPECT_EQ(c.muteAll(), k.state.muteAll);
        EXPECT_EQ(c.blockLinks(), k.state.blockLinks);
        EXPECT_EQ(c.selfMuted(), k.state.selfMuted);
        // Either reason alone blocks the input.
        EXPECT_EQ(c.isInputBlockedByMute(), k.state.muteAll || k.state.selfMuted);
        EXPECT_EQ(c.addFriendMode(), k.state.addFriendMode);
        EXPECT_EQ(c.showAnnouncement(), k.state.shown);
        EXPECT_EQ(c.announcementText(), k.state.text);
    }
    // Then the server's answer holds.
    ChatMessageController& c = openChat({{{"id", group}, {"type", 1}, {"muteAll", true}}, std::nullopt, false});
    // An explicit false has to override the true the chat was opened with, not be mistaken for a
    // missing value.
    c.onGroupSettings({{"conversationId", group}, {"muteAll", false}});
    EXPECT_FALSE(c.muteAll());
    EXPECT_FALSE(c.isInputBlockedByMute());
}

TEST_F(ChatStateTest, AGroupOpensWithItsStoredMembersAndReadMarks) {
    const QString group = "g_members";
    seed(group, 1, 3, 0, {});
    // The message carries only the sender's id; name and avatar must come from the stored members.
    runTask(db->messages().upsertMessages({QVariantMap{{"id", "gm1"},
                                                       {"conversationId", group},
                                                       {"seqId", 1},
                                                       {"senderId", "77"},
                                                       {"content", "hi"},
                                                       {"contentType", 0},
                                                       {"createdAt", 1000}}}));
    // Both fakes are put into the fixture before openChat, so that the chat finds them from its
    // first read on.
    auto store = std::make_shared<FakeGroupStore>();
    store->members =
        QVariantList{QVariantMap{{"userId", "77"}, {"displayName", "Seven"}, {"avatarUrl", "http://a/7.png"}}};
    store->readMap = QMap<QString, qint64>{{"77", 1}};
    groupStore = store;
    auto channel = std::make_shared<FakeGroupChannel>();
    groups = channel;
    ChatMessageController& c = openChat({{{"id", group}, {"type", 1}}, std::nullopt, false});
    // The read marks arrive after the opening, so the test waits for them before it looks at the
    // rest.
    ASSERT_TRUE(waitUntil([&] { return c.groupReadMarks().value("77") == 1; }));
    // Having stored members does not replace the question to the server: it is asked for this
    // group, and exactly once.
    QStringList membersAsked;
    for (const QVariantList& args : channel->argsOf("requestMembers")) membersAsked.append(args[0].toString());
    EXPECT_EQ(membersAsked, QStringList{group});
    ASSERT_EQ(c.messages().size(), 1);
    EXPECT_EQ(c.messages().first().toMap().value("senderName").toString(), "Seven");
    EXPECT_EQ(c.messages().first().toMap().value("senderAvatar").toString(), "http://a/7.png");
    EXPECT_EQ(c.conversation().value("memberCount").toInt(), 1);
}

// The list keeps of a conversation only what its tile shows and hands that
// to the chat it opens; the chat reads the rest from the stored row. Once
// open, the chat holds the whole item the list used to hand (the mapping of
// the stored row), key for key; a value the opener handed under one
// spelling is the value under the other one too.
TEST_F(ChatStateTest, AChatOpenedFromTheListHoldsTheWholeStoredItem) {
    const QString peerId = QString::number(peer.userId);
    runTask(db->conversations().mergeConversationList(
        {QVariantMap{{"id", "g_whole"}, {"type", 1}, {"groupName", "Team"}, {"lastMessageTime", 5000}},
         QVariantMap{
             {"id", conv}, {"type", 0}, {"peerUserId", peerId}, {"peerUserName", "Pat"}, {"lastMessageTime", 4000}},
         QVariantMap{{"id", "bare_whole"}, {"type", 0}}}));
    // These columns are the ones a chat needs beyond a list tile. The values mostly differ from
    // what an empty row would give, so a key that was not read shows up as a wrong value.
    runTask(db->conversations().updateConversation("g_whole", {{"group_avatar", "https://a/g.png"},
                                                               {"group_remark", "ours"},
                                                               {"owner_id", "7"},
                                                               {"member_count", 12},
                                                               {"mute_all", 1},
                                                               {"block_links", 1},
                                                               {"announcement", "rules"},
                                                               {"announcement_read", 1},
                                                               {"my_nickname", "me!"},
                                                               {"add_friend_mode", 2},
                                                               {"join_mode", 3},
                                                               {"searchable", 0},
                                                               {"history_visible", 0},
                                                               {"saved_to_contacts", 1},
                                                               {"draft", "half"},
                                                               {"pinned", 1},
                                                               {"server_max_seq_id", 9},
                                                               {"mentioned_seq_ids", "[4]"},
                                                               {"unread_count", 2}}));
    runTask(db->conversations().updateConversation(
        conv, {{"peer_remark", "pal"}, {"muted", 1}, {"draft", "later"}, {"unread_count", 3}}));

    const std::unique_ptr<ChatListController> list = ChatListParts::over(client, db).make();
    runTask(list->loadLocalConversations());
    // The conversation without any name or time is listed as well, which the lookups below rely
    // on.
    ASSERT_EQ(list->chats().size(), 3);
    // The items the list used to hand, read before any chat opens: opening a
    // group clears its stored mentions.
    QHash<QString, QVariantMap> wholeItems;
    for (const QString& id : {QString("g_whole"), conv, QString("bare_whole")}) {
        wholeItems.insert(id, conversationMapOfRow(runTask(db->conversations().getConversation(id)).value()));
    }
    // The last row opens the group a second time with a member count of 40 against the stored 12,
    // to show which of the two wins.
    const struct {
        QString id;
        QVariantMap handed;  // what the opener adds to the list's item
    } cases[] = {
        {"g_whole", {}},
        {conv, {}},
        {"bare_whole", {}},
        {"g_whole", {{"memberCount", 40}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id.toStdString() + (k.handed.isEmpty() ? "" : " with keys handed"));
        // Looked up by id for each case, so the test does not depend on the order of the list.
        const int at = indexOfConversation(list->chats(), k.id);
        ASSERT_GE(at, 0);
        const Conversation listed = list->chats()[at];
        QVariantMap args = listed.toMap();
        args.insert("name", listed.displayName());
        // Inserted last, so a value handed by the opener replaces the one from the list.
        args.insert(k.handed);
        QVariantMap whole = wholeItems.value(k.id);
        ChatMessageController& c = openChat({args, std::nullopt, false});

        EXPECT_LT(listed.toMap().size(), whole.size());  // the list holds less than the chat needs
        // The opener gives only memberCount. The expected item is changed under both spellings,
        // because a stale 12 under member_count would contradict it.
        if (k.handed.contains("memberCount")) {
            whole.insert("memberCount", 40);
            whole.insert("member_count", 40);
        }
        // Goes through the stored item's keys only; the chat may hold more, such as the added
        // name. Presence is checked apart from the value, because value() on a missing key returns
        // an invalid QVariant, which could pass for an empty stored one.
        for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
            EXPECT_TRUE(c.conversation().contains(it.key())) << it.key().toStdString();
            EXPECT_EQ(c.conversation().value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    // The stored settings are the chat's from the start.
    const int group = indexOfConversation(list->chats(), "g_whole");
    ChatMessageController& g = openChat({list->chats()[group].toMap(), std::nullopt, false});
    EXPECT_TRUE(g.muteAll());
    EXPECT_TRUE(g.blockLinks());
    EXPECT_EQ(g.addFriendMode(), 2);
    EXPECT_FALSE(g.showAnnouncement());  // read already
}

TEST_F(ChatStateTest, TypingPresenceAndTheTypingSignalSpacing) {
    seedBoth(range(1, 2), 2);
    ChatMessageController& c = openDirect();
    const QString peerId = QString::number(peer.userId);
    // Four signals one second apart. Each renews the indicator, which is why it is still on four
    // seconds after the first one.
    for (int i = 0; i < 4; ++i) {
        c.onTyping({{"conversationId", conv}, {"userId", peerId}});
        EXPECT_TRUE(c.peerTyping());
        clock.advance(1000);
    }
    EXPECT_TRUE(c.peerTyping());
    // Together with the second that passed in the loop, this makes three since the last signal,
    // and by then the indicator must be off.
    clock.advance(2000);
    EXPECT_FALSE(c.peerTyping());
    // The account's own typing, coming back from the server, is not the peer's.
    c.onTyping({{"conversationId", conv}, {"userId", QString::number(account.userId)}});
    EXPECT_FALSE(c.peerTyping());

    c.onPresence({{"userId", peerId}, {"online", true}});
    EXPECT_TRUE(c.peerOnline());
    // Somebody else going offline must not change what is shown for this peer.
    c.onPresence({{"userId", "someone"}, {"online", false}});
    EXPECT_TRUE(c.peerOnline());

    // Counts only frames for this conversation, after settle() has let pending work finish.
    auto sent = [&] {
        settle();
        int n = 0;
        for (const auto& f : realtime->framesOfType("typing_status")) {
            n += f.event.value("conversationId").toString() == conv ? 1 : 0;
        }
        return n;
    };
    // Ten keystrokes at 0 to 9 seconds, each with a different text, so every one of them is a real
    // change of input.
    for (int second = 0; second < 10; ++second) {
        c.onInputChanged(QStringLiteral("typing %1").arg(second), 8);
        passTime(1000);
    }
    EXPECT_EQ(sent(), 4);  // at 0, 3, 6 and 9 s
    c.onInputChanged("   ", 3);
    EXPECT_EQ(sent(), 4);
}

TEST_F(ChatStateTest, AJumpWaitsForItsMessageAndHighlightsItBriefly) {
    seedBoth(range(1, 5), 5);
    ChatMessageController& c = openDirect();
    QList<qint64> scrolls;
    QObject::connect(&c, &ChatMessageController::scrollToSeqRequested, &c, [&](qint64 s) { scrolls.append(s); });
    // Only 1 to 5 are loaded, so there is nothing to scroll to yet. The jump is remembered until
    // message 8 comes in.
    c.jumpToSeq(8);
    clock.advance(3000);
    c.onEvent({{"type", "new_message"}, {"data", pageItem(conv, 8)}});
    EXPECT_EQ(scrolls, QList<qint64>{8});
    // pageItem gives the same id for the same arguments, so the expected id can be built again
    // here.
    EXPECT_EQ(c.highlightedMessageId(), pageItem(conv, 8).value("id").toString());
    clock.advance(ChatMessageController::kHighlightMs);
    EXPECT_TRUE(c.highlightedMessageId().isEmpty());

    c.jumpToSeq(20);
    // The full waiting time passes before message 20 arrives. It then joins the list like any
    // other, without pulling the page to it.
    clock.advance(ChatMessageController::kJumpWaitMs);
    c.onEvent({{"type", "new_message"}, {"data", pageItem(conv, 20)}});
    EXPECT_EQ(scrolls, QList<qint64>{8});  // given up
}

}  // namespace
}  // namespace qv::test
