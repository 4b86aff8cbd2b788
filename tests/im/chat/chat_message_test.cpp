/*
 * Checks how chat messages travel between loose maps, ChatMessage records and the ordered list of
 * a chat. Maps made by the chat itself or sent by a server become records, and mergeMessages folds
 * a page of those records into a list, newest first, answering the highest confirmed seqId. The
 * merge tests build their input from small map helpers and compare the resulting ids, so one table
 * row states both order and replacement. Where a time label is made, a ManualClock has to be in
 * place before the call, because the current time is not an argument.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "chat_record_ids.h"
#include "core/base/clock.h"
#include "im/chat/chat_message.h"

namespace qv::test {
namespace {

// With createdAt left at 0, two messages of one seq also tie on creation time, so rows about ties
// pass times of their own.
QVariantMap msg(const QString& id, qint64 seq, qint64 createdAt = 0) {
    return {{"id", id}, {"seqId", seq}, {"createdAt", createdAt}};
}

// An own message the server has not confirmed: id and clientMessageId are the same text, and seqId
// is PENDING_SEQ_ID. failedAt counts only together with failed and becomes failedAtMaxSeqId, the
// newest confirmed seq at the time of the failure, which later decides where the entry is sorted.
QVariantMap pendingMsg(const QString& cid, qint64 createdAt, bool failed = false, qint64 failedAt = 0) {
    QVariantMap m{{"id", cid}, {"clientMessageId", cid}, {"seqId", PENDING_SEQ_ID}, {"createdAt", createdAt}};
    if (failed) {
        m.insert("sendFailed", true);
        m.insert("failedAtMaxSeqId", failedAt);
    }
    return m;
}

// Takes the map by value, so the caller's map stays as it was. The added id is what ties a server
// copy to an entry that is listed under another id.
QVariantMap withCid(QVariantMap m, const QString& cid) {
    m.insert("clientMessageId", cid);
    return m;
}

// A seq may arrive as a number, a double or text, and whatever is no usable number has to become
// 0. Fractions are cut, so 57.9 gives 57, while "5x" is not read as 5 and a boolean true is not
// read as 1. 1e300 and NaN fit no qint64, and casting them would be undefined behaviour.
// PENDING_SEQ_ID must survive a trip through a double, or a pending message would come back
// looking confirmed.
TEST(ChatMessageList, ParseIntOrZero) {
    const QList<QPair<QVariant, qint64>> cases{
        {QVariant(57), 57},
        {QVariant(QStringLiteral("57")), 57},
        {QVariant(57.9), 57},
        {QVariant(QStringLiteral("5x")), 0},
        {QVariant(QStringLiteral("")), 0},
        {QVariant(), 0},
        {QVariant(true), 0},
        {QVariant(qint64(PENDING_SEQ_ID)), PENDING_SEQ_ID},
        {QVariant(9007199254740991.0), PENDING_SEQ_ID},
        {QVariant(1e300), 0},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_EQ(parseIntOrZero(value), expected);
    }
}

// Each row merges one page into one list and states the resulting order and maximum. Confirmed
// entries go by falling seq and, at equal seq, by later creation time; entries still being sent
// come first. Replacement goes through clientMessageId, and the replacing record brings its own id
// and seq, so the entry is sorted anew.
TEST(ChatMessageList, MergeTable) {
    struct Case {
        const char* name;
        QVariantList list;
        QVariantList incoming;
        QStringList ids;  // newest first
        qint64 max;
        // Left empty in rows where order and maximum already say everything; the check of the text
        // is then skipped.
        QString checkId = {};  // an entry whose text is checked
        QString checkText = {};
    };
    // srv-9 shares no id with the pending entry c1; only clientMessageId links them. The confirmed
    // copy takes the place of the pending one, so the message is not shown twice.
    QVariantMap serverCopy = msg("srv-9", 9, 500);
    serverCopy.insert("clientMessageId", "c1");
    serverCopy.insert("text", "server");
    // Used the other way round: this one is already listed when the pending copy c1 arrives late,
    // and it must not fall back to pending.
    QVariantMap confirmedWithCid = msg("srv-9", 9, 500);
    confirmedWithCid.insert("clientMessageId", "c1");
    // Same id as firstCopy and no clientMessageId, so it counts as a repeat and its text is
    // dropped.
    QVariantMap otherCopy = msg("m5", 5, 100);
    otherCopy.insert("text", "second copy");
    QVariantMap firstCopy = msg("m5", 5, 100);
    firstCopy.insert("text", "first copy");
    // Also has the id m5, but its clientMessageId equals the id of the listed entry, and that
    // match makes it replace the entry instead of being dropped as a repeat.
    QVariantMap replacingCopy = msg("m5", 5, 100);
    replacingCopy.insert("clientMessageId", "m5");
    replacingCopy.insert("text", "replaced");
    // A failed entry is sorted as if its seq were one above failedAtMaxSeqId. Failed at 40, it
    // counts as 41: below m42, above m40, and against a real seq 41 the creation time decides, 20
    // before 10. A stored 0 gives no such position, so the entry goes above the current newest.
    const QList<Case> cases{
        {"the server copy of an own message replaces the pending entry in place",
         {pendingMsg("c1", 900), msg("m8", 8), msg("m10", 10)},
         {serverCopy},
         {"m10", "srv-9", "m8"},
         10,
         "srv-9",
         "server"},
        {"a pending copy never replaces a confirmed message",
         {confirmedWithCid, msg("m8", 8)},
         {pendingMsg("c1", 900)},
         {"srv-9", "m8"},
         9},
        {"the first copy of an id wins", {firstCopy}, {otherCopy}, {"m5"}, 5, "m5", "first copy"},
        {"a copy with a matching clientMessageId replaces the entry",
         {firstCopy},
         {replacingCopy},
         {"m5"},
         5,
         "m5",
         "replaced"},
        {"two confirmed messages with one seq are both kept", {msg("a", 7, 1)}, {msg("b", 7, 2)}, {"b", "a"}, 7},
        {"seq as text sorts as a number",
         {msg("a", 50), msg("b", 60)},
         {QVariantMap{{"id", "t"}, {"seqId", "57"}}},
         {"b", "t", "a"},
         60},
        {"an unparsable seq counts as 0", {msg("a", 3)}, {QVariantMap{{"id", "x"}, {"seqId", "abc"}}}, {"a", "x"}, 3},
        {"unconfirmed entries are the newest", {msg("a", 3)}, {pendingMsg("p", 1)}, {"p", "a"}, 3},
        {"only unconfirmed entries: maximum 0", {}, {pendingMsg("p", 1), pendingMsg("q", 2)}, {"q", "p"}, 0},
        {"a failed entry sits above the message newest when it failed",
         {msg("m39", 39), msg("m40", 40), msg("m42", 42)},
         {pendingMsg("f", 5, true, 40)},
         {"m42", "f", "m40", "m39"},
         42},
        {"against seq 41 the later creation time comes first",
         {msg("m41a", 41, 10)},
         {pendingMsg("f", 20, true, 40)},
         {"f", "m41a"},
         41},
        {"failed at 0 sorts above the current newest",
         {msg("m1", 1), msg("m3", 3)},
         {pendingMsg("f", 5, true, 0)},
         {"f", "m3", "m1"},
         3},
        {"an empty list stays empty", {}, {}, {}, 0},
        {"the first entry whose id or clientMessageId matches is replaced",
         {withCid(msg("a", 10), "k"), msg("k", 5)},
         {withCid(msg("z", 11), "k")},
         {"z", "k"},
         11},
        {"after a replacement its new id is found, its old one no longer",
         {pendingMsg("c1", 900), msg("m8", 8)},
         {withCid(msg("n1", 9), "c1"), withCid(msg("y", 12), "n1"), withCid(msg("w", 13), "old")},
         {"w", "y", "m8"},
         13},
        {"an appended entry is found by a later item of the same page",
         {msg("m8", 8)},
         {pendingMsg("p", 900), withCid(msg("q", 12), "p"), pendingMsg("p", 901)},
         {"q", "m8"},
         12},
        {"a replaced seq no longer lets a new id with that seq in",
         {withCid(msg("a", 7), "k")},
         {withCid(msg("b", 9), "k"), msg("c", 7)},
         {"b"},
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMessages list = chatMessagesFromMaps(c.list);
        // The list is changed in place, and the answer covers the entries already there as well as
        // the page.
        const qint64 max = mergeMessages(list, chatMessagesFromMaps(c.incoming), 0);
        EXPECT_EQ(idsOf(list), c.ids);
        EXPECT_EQ(max, c.max);
        // The maximum answered by the merge must agree with one counted afresh from the list.
        // Pending and failed entries do not count, so a list holding nothing else gives 0.
        EXPECT_EQ(maxConfirmedSeqId(list), c.max);
        // The ids compared above already prove that the entry is present, so only its text is left
        // to check.
        if (!c.checkId.isEmpty()) {
            for (const ChatMessage& m : list) {
                if (m.id == c.checkId) {
                    EXPECT_EQ(m.text, c.checkText);
                }
            }
        }
    }
}

// The maps the chat makes come back from a record as they went in: a name
// looked up and not found stays a null that is there (the sender line tells
// it from a name never asked for), a producer's own keys ride along.
TEST(ChatMessageRecord, MapsOfTheChatSurviveTheRecord) {
    const QList<QPair<const char*, QVariantMap>> cases{
        {"a stored row",
         {{"id", "m1"},
          {"text", "hi"},
          {"contentType", 0},
          {"senderId", "u1"},
          {"isMe", false},
          {"seqId", qint64(4)},
          {"isRecalled", false},
          {"time", "09:05"},
          {"createdAt", qint64(1000)},
          {"replyTo", QVariant()},
          {"senderName", QVariant()},
          {"senderAvatar", QVariant()},
          {"senderRole", 2}}},
        {"a failed picture being uploaded",
         {{"id", "c1"},
          {"clientMessageId", "c1"},
          {"text", R"({"url":"/tmp/a.png"})"},
          {"contentType", MessageContentType::picture},
          {"senderId", "me"},
          {"isMe", true},
          {"seqId", PENDING_SEQ_ID},
          {"isRecalled", false},
          {"createdAt", qint64(5)},
          {"senderRole", 0},
          {"failedAtMaxSeqId", qint64(0)},
          {"uploadProgress", 0.5},
          {"sendFailed", true},
          {"content", R"({"url":"/tmp/a.png"})"}}},
        {"a quote and mentions",
         {{"id", "m2"},
          {"text", "@a"},
          {"contentType", 0},
          {"senderId", "u2"},
          {"isMe", false},
          {"seqId", qint64(7)},
          {"isRecalled", true},
          {"isSilentRecall", true},
          {"createdAt", QVariant()},
          {"senderRole", 0},
          {"mentions", QVariantList{"me"}},
          {"replyTo", QVariantMap{{"messageId", "m1"}}},
          {"senderName", "Bo"}}},
    };
    for (const auto& [name, map] : cases) {
        SCOPED_TRACE(name);
        const ChatMessage record = ChatMessage::fromMap(map);
        const QVariantMap back = record.toMap();
        // Comparing the keys finds those lost and those added. The loop below cannot do it alone,
        // because value() answers an invalid QVariant for a missing key just as for a stored null.
        EXPECT_EQ(back.keys(), map.keys());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
            EXPECT_EQ(back.value(it.key()).isValid(), it.value().isValid()) << it.key().toStdString();
        }
        // A second trip must give an equal record, so storing and loading a row repeatedly does
        // not change it.
        EXPECT_EQ(ChatMessage::fromMap(back), record);
    }
}

// The two unsent rows have the same PENDING_SEQ_ID, so only the sendFailed flag tells failed from
// sending. They carry no id, and rowId falls back to clientMessageId; once there is an id, the id
// is used.
TEST(ChatMessageRecord, SendStateAndRowId) {
    struct Case {
        QVariantMap map;
        MessageSendState state;
        QString rowId;
    };
    const QList<Case> cases{
        {{{"id", "m1"}, {"seqId", 3}}, MessageSendState::confirmed, "m1"},
        {{{"clientMessageId", "c1"}, {"seqId", PENDING_SEQ_ID}}, MessageSendState::sending, "c1"},
        {{{"clientMessageId", "c1"}, {"seqId", PENDING_SEQ_ID}, {"sendFailed", true}}, MessageSendState::failed, "c1"},
        // Outside input: only a boolean true fails a message.
        {{{"id", "m2"}, {"seqId", "9"}, {"sendFailed", "true"}}, MessageSendState::confirmed, "m2"},
    };
    for (const Case& c : cases) {
        const ChatMessage m = ChatMessage::fromMap(c.map);
        EXPECT_EQ(m.sendState(), c.state);
        EXPECT_EQ(m.rowId(), c.rowId);
    }
}

// A content type from outside that no int holds names no type: cut to an
// int it could become a picture or a file (2^32 + 1 would read as 1).
TEST(ChatMessageRecord, ContentTypesOutsideIntAreUnknown) {
    // An empty context is enough, as the content type depends on the payload alone.
    ChatMessageContext context;
    const QList<QPair<QVariant, int>> cases{
        {QVariant(MessageContentType::file), MessageContentType::file},
        {QVariant(QStringLiteral("17")), MessageContentType::markdown},
        {QVariant(4294967297.0), -1},
        {QVariant(qint64(-4294967295LL)), -1},
        {QVariant(), MessageContentType::text},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        // Both ways into a record are checked, the server payload and the stored map, since each
        // has to refuse the same values. The negative row matters too: -4294967295 cut to 32 bits
        // would also read as 1.
        EXPECT_EQ(chatMessageFromEvent({{"id", "m"}, {"contentType", value}}, context).contentType, expected);
        EXPECT_EQ(ChatMessage::fromMap({{"contentType", value}}).contentType, expected);
    }
}

TEST(ChatMessageList, PendingBecomesConfirmedAndPageMergesInOnePass) {
    // A list of confirmed messages with one pending send and a failed one;
    // a server page brings the pending message's copy and older history.
    ChatMessages list = chatMessagesFromMaps(
        {pendingMsg("p1", 2000), msg("m100", 100), pendingMsg("f1", 1500, true, 100), msg("m99", 99)});
    // Merging an empty page still sorts the list: f1, given below m100, moves above it because it
    // failed when 100 was the newest.
    mergeMessages(list, {}, 0);
    EXPECT_EQ(idsOf(list), (QStringList{"p1", "f1", "m100", "m99"}));
    QVariantList page;
    for (int s = 80; s <= 98; ++s) {
        page.append(msg(QStringLiteral("m%1").arg(s), s));
    }
    // Has the creation time of p1 and names it by clientMessageId, so it replaces that entry
    // instead of adding one.
    QVariantMap ack = msg("srv-101", 101, 2000);
    ack.insert("clientMessageId", "p1");
    page.append(ack);
    page.append(msg("m100", 100));  // already listed
    const qint64 max = mergeMessages(list, chatMessagesFromMaps(page), 0);
    EXPECT_EQ(max, 101);
    // m100 and m99, the failed f1, the 19 messages from m80 to m98, and the acknowledged one: 23
    // in all. A second m100 or a p1 left behind would show up here.
    ASSERT_EQ(list.size(), 2 + 1 + 19 + 1);
    // f1 failed at 100 and so counts as 101, the same as srv-101. The later creation time wins,
    // 2000 against 1500, which puts the server's copy first.
    EXPECT_EQ(idsOf(list).mid(0, 4), (QStringList{"srv-101", "f1", "m100", "m99"}));
    EXPECT_EQ(idsOf(list).last(), "m80");
}

TEST(ChatMessageList, TimeLabels) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    // formatMessageTime is given only the message's time, so "today" and "this year" come from
    // this clock. Without it the expected labels would change with the day of the run.
    const QDateTime now(QDate(2026, 6, 15), QTime(18, 30));
    clock.setNowMs(now.toMSecsSinceEpoch());
    // The label grows with distance from now: the time alone on the same day, month and day within
    // the year, the year as well before that. Times on both sides are built as local time, so the
    // labels do not hang on the machine's time zone.
    const QList<QPair<QVariant, QString>> cases{
        {QVariant(), "刚刚"},
        {QDateTime(QDate(2026, 6, 15), QTime(9, 5)).toMSecsSinceEpoch(), "09:05"},
        {QDateTime(QDate(2026, 2, 3), QTime(9, 5)).toMSecsSinceEpoch(), "2月3日 09:05"},
        {QDateTime(QDate(2023, 2, 3), QTime(9, 5)).toMSecsSinceEpoch(), "2023年2月3日 09:05"},
    };
    for (const auto& [at, label] : cases) {
        EXPECT_EQ(formatMessageTime(at), label);
    }
}

// Two known wordings of a refusal between non-friends become one friendly sentence, and other
// texts pass unchanged. For names, myNickname comes before displayName, and an empty one is
// skipped instead of being shown.
TEST(ChatMessageList, FailureTextsAndMemberNames) {
    const QString friendly = QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试");
    EXPECT_EQ(friendlySendFailureText("the peer deleted you"), friendly);
    EXPECT_EQ(friendlySendFailureText("你们不是好友"), friendly);
    EXPECT_EQ(friendlySendFailureText("Not Friend"), "Not Friend");  // case as written
    EXPECT_EQ(friendlySendFailureText("发送失败"), "发送失败");

    EXPECT_EQ(memberDisplayName(std::nullopt), std::nullopt);
    EXPECT_EQ(memberDisplayName(QVariantMap{{"myNickname", ""}, {"display_name", "Dee"}}), "Dee");
    EXPECT_EQ(memberDisplayName(QVariantMap{{"myNickname", "Nick"}, {"displayName", "Dee"}}), "Nick");
    EXPECT_EQ(memberDisplayNameOrEmpty(QVariantMap{{"role", 1}}), "");
}

TEST(ChatMessageList, ItemOfAServerPayload) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    ChatMessageContext context;
    context.myUserId = "1";
    // The payload below gives no sender name or avatar, so both have to come from this entry,
    // which is found by senderId.
    context.members.insert("2", {{"userId", "2"}, {"displayName", "Bo"}, {"avatar_url", "http://a/b.png"}});
    context.conversation = {{"id", "c"}, {"peerRemark", "Peer R"}};
    const QVariantMap item =
        chatMessageFromEvent({{"id", "m1"},
                              {"content", "hi"},
                              {"contentType", 0.0},
                              {"senderId", "2"},
                              {"seqId", "12"},
                              {"createdAt", 1000.0},
                              {"replyTo", QVariantMap{{"messageId", "m0"}, {"senderId", "3"}, {"senderName", "3"}}}},
                             context)
            .toMap();
    EXPECT_EQ(item.value("text").toString(), "hi");
    EXPECT_FALSE(item.value("isMe").toBool());
    EXPECT_EQ(item.value("seqId").toString(), "12");  // kept as sent
    EXPECT_EQ(item.value("senderName").toString(), "Bo");
    EXPECT_EQ(item.value("senderAvatar").toString(), "http://a/b.png");
    EXPECT_EQ(item.value("mentions").toList().size(), 0);
    EXPECT_EQ(item.value("createdAt").toLongLong(), 1000);
    // The quoted sender named by its id: the conversation's remark of the peer.
    EXPECT_EQ(item.value("replyTo").toMap().value("senderName").toString(), "Peer R");

    // The sender equals myUserId, which alone makes the message an own one. A replyTo that is no
    // map becomes null instead of an empty quote, and without createdAt the label is the one for
    // "just now".
    const QVariantMap own =
        chatMessageFromEvent({{"id", "m2"}, {"senderId", "1"}, {"replyTo", "not a map"}}, context).toMap();
    EXPECT_TRUE(own.value("isMe").toBool());
    EXPECT_TRUE(own.value("replyTo").isNull());
    EXPECT_TRUE(own.value("senderName").isNull());
    EXPECT_EQ(own.value("time").toString(), "刚刚");
}

}  // namespace
}  // namespace qv::test
