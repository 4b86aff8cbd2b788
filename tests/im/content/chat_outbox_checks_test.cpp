// The send checks and the list rules, with a transport that records what it
// is handed.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/base/clock.h"
#include "im/content/chat_outbox.h"
#include "im/content/content_types.h"
#include "support/fake_chat_transport.h"
#include "support/fake_message_store.h"

namespace qv {
namespace {

// What one sendChat call was handed, kept so that a test can look at it after the send.
struct Sent {
    QString conversationId;
    QString content;
    ChatSendOptions options;
};

// GoogleTest builds a new fixture for each test, so sent starts empty and throwOnSend starts
// false. Rows of a table inside one test share the fixture and have to clear sent themselves.
class OutboxChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        transport->sendChat = [this](QString conv, QString content, ChatSendOptions options) {
            // Throws before recording, so a failed hand-off leaves no trace in sent.
            if (throwOnSend) throw std::runtime_error("socket gone");
            sent.append({conv, content, options});
            return options.clientMessageId.value_or(QString());
        };
    }

    ManualClock clock;
    // Declared after clock because it holds a pointer to it: members are destroyed in reverse
    // order, so the clock outlives its scope.
    ScopedClock scoped{&clock};
    std::shared_ptr<test::FakeChatTransport> transport = std::make_shared<test::FakeChatTransport>();
    std::shared_ptr<test::FakeMessageStore> store = std::make_shared<test::FakeMessageStore>();
    QList<Sent> sent;
    bool throwOnSend = false;
};

// Refused sends show a toast, ignored ones stay silent. The non-friend row sends "<b>x</b>" and
// still gets the friend toast, which pins the order of those two checks. A "<" counts as HTML when
// a letter or a slash follows, so "a < b" and "3<4>2" pass. The link rule holds only for groups
// with blocking on and ignores case.
TEST_F(OutboxChecksTest, ChecksInOrderWithTheirToastsAndTheInputKeptOnRefusal) {
    struct Case {
        const char* note;
        QVariantMap conversation;
        bool blockLinks;
        bool hasConversationId;
        QString text;
        bool composing;
        ChatOutbox::SendOutcome outcome;
        const char* toast;  // nullptr: none
    } cases[] = {
        {"blank", {{"type", 1}}, false, true, "  \n\t ", false, ChatOutbox::SendOutcome::ignored, nullptr},
        {"composing", {{"type", 1}}, false, true, "你好", true, ChatOutbox::SendOutcome::ignored, nullptr},
        {"not a friend, before the HTML test",
         {{"type", 0}, {"isFriend", false}},
         false,
         true,
         "<b>x</b>",
         false,
         ChatOutbox::SendOutcome::refused,
         "对方不是你的好友，请先添加对方为好友后再尝试"},
        {"friend flag must be exactly true",
         {{"type", 0}, {"isFriend", "true"}},
         false,
         true,
         "hi",
         false,
         ChatOutbox::SendOutcome::refused,
         "对方不是你的好友，请先添加对方为好友后再尝试"},
        {"friend", {{"type", 0}, {"isFriend", true}}, false, true, "hi", false, ChatOutbox::SendOutcome::sent, nullptr},
        {"official account", {{"type", 2}}, false, true, "hi", false, ChatOutbox::SendOutcome::sent, nullptr},
        {"opening tag",
         {{"type", 1}},
         false,
         true,
         "look <div>",
         false,
         ChatOutbox::SendOutcome::refused,
         "消息中不能包含HTML代码"},
        {"closing tag",
         {{"type", 1}},
         false,
         true,
         "</p>",
         false,
         ChatOutbox::SendOutcome::refused,
         "消息中不能包含HTML代码"},
        {"self-closing tag",
         {{"type", 1}},
         false,
         true,
         "<br/>",
         false,
         ChatOutbox::SendOutcome::refused,
         "消息中不能包含HTML代码"},
        {"less-than and a blank", {{"type", 1}}, false, true, "a < b", false, ChatOutbox::SendOutcome::sent, nullptr},
        {"less-than and a digit", {{"type", 1}}, false, true, "3<4>2", false, ChatOutbox::SendOutcome::sent, nullptr},
        {"group blocks a bare domain",
         {{"type", 1}},
         true,
         true,
         "see Example.COM",
         false,
         ChatOutbox::SendOutcome::refused,
         "本群禁止发送链接"},
        {"group blocks www",
         {{"type", 1}},
         true,
         true,
         "www.x",
         false,
         ChatOutbox::SendOutcome::refused,
         "本群禁止发送链接"},
        {"group blocks http",
         {{"type", 1}},
         true,
         true,
         "HTTPS://a",
         false,
         ChatOutbox::SendOutcome::refused,
         "本群禁止发送链接"},
        {"group allows links", {{"type", 1}}, false, true, "a.io", false, ChatOutbox::SendOutcome::sent, nullptr},
        {"one-to-one ignores the group rule",
         {{"type", 0}, {"isFriend", true}},
         true,
         true,
         "a.cn",
         false,
         ChatOutbox::SendOutcome::sent,
         nullptr},
        {"no conversation id",
         {{"type", 1}},
         false,
         false,
         "hi",
         false,
         ChatOutbox::SendOutcome::refused,
         "会话异常，无法发送消息"},
        {"too long",
         {{"type", 1}},
         false,
         true,
         QString(5001, u'a'),
         false,
         ChatOutbox::SendOutcome::refused,
         "消息过长,请精简到 5000 字以内"},
    };
    for (const Case& c : cases) {
        // The box is new for each row but the recorder belongs to the fixture; without this the
        // size check below would count earlier rows.
        sent.clear();
        ChatOutbox box(transport, store, c.conversation,
                       c.hasConversationId ? std::optional<QString>("c1") : std::nullopt, "me");
        box.setBlockLinks(c.blockLinks);
        // Must exist before the send, as a spy records only signals emitted after it was made.
        QSignalSpy toasts(&box, &ChatOutbox::toastRequested);
        EXPECT_EQ(box.sendInputText(c.text, c.composing), c.outcome) << c.note;
        if (c.toast) {
            // ASSERT rather than EXPECT, because first() on an empty spy would be invalid.
            ASSERT_EQ(toasts.count(), 1) << c.note;
            EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8(c.toast)) << c.note;
        } else {
            EXPECT_EQ(toasts.count(), 0) << c.note;
        }
        const bool wasSent = c.outcome == ChatOutbox::SendOutcome::sent;
        // Text that was ignored or refused must neither reach the transport nor leave an entry in
        // the list.
        EXPECT_EQ(sent.size(), wasSent ? 1 : 0) << c.note;
        EXPECT_EQ(box.messages().size(), wasSent ? 1 : 0) << c.note;
    }
}

// The spaces around "hello" stay both in what is sent and in the listed entry. Mentions belong to
// the next send only: the first message takes them and the second goes out with none.
TEST_F(OutboxChecksTest, TheTextIsSentAsTypedAndMentionsDoNotCarryOver) {
    ChatOutbox box(transport, store, {{"type", 1}}, QStringLiteral("c1"), "me");
    box.addMention("u1");
    // Mentioning a member twice is kept as two mentions, not folded into one.
    box.addMention("u1");
    ASSERT_EQ(box.sendText("  hello  "), ChatOutbox::SendOutcome::sent);
    ASSERT_EQ(box.sendText("second"), ChatOutbox::SendOutcome::sent);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].content, QStringLiteral("  hello  "));
    EXPECT_EQ(sent[0].options.mentions, (QStringList{"u1", "u1"}));
    EXPECT_TRUE(sent[1].options.mentions.isEmpty());
    EXPECT_EQ(sent[0].options.senderId, QStringLiteral("me"));
    // No reply target was set, so both reply fields must be unset and not merely empty.
    EXPECT_FALSE(sent[0].options.replyToMessageId);
    EXPECT_FALSE(sent[0].options.replyToJson);
    // Newest first.
    EXPECT_EQ(box.messages().first().toMap().value("text"), QStringLiteral("second"));
    EXPECT_EQ(box.messages().last().toMap().value("text"), QStringLiteral("  hello  "));
}

TEST_F(OutboxChecksTest, MentionsOnlyInGroupsAndForANamedMember) {
    ChatOutbox group(transport, store, {{"type", 1}}, QStringLiteral("c1"), "me");
    // The name is trimmed, then put in at position 2, the end of "hi", with a space before the @
    // and one after the name: "hi" becomes "hi @小七 ".
    const auto inserted = group.insertMention("u7", " 小七 ", "hi", 2, 2);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->text, QStringLiteral("hi @小七 "));
    // Without a user id, or with a name that is only blanks, nothing is inserted and no mention is
    // noted. That is why the list below holds u7 twice and nothing else.
    EXPECT_FALSE(group.insertMention("", "x", "", 0, 0));
    EXPECT_FALSE(group.insertMention("u8", "  ", "", 0, 0));
    group.insertMention("u7", "小七", "", 0, 0);
    EXPECT_EQ(group.mentions(), (QStringList{"u7", "u7"}));
    // In a one-to-one chat even a valid id and name are turned down, and the list of mentions
    // stays empty.
    ChatOutbox direct(transport, store, {{"type", 0}, {"isFriend", true}}, QStringLiteral("d1"), "me");
    EXPECT_FALSE(direct.insertMention("u7", "小七", "", 0, 0));
    EXPECT_TRUE(direct.mentions().isEmpty());
}

// The quoted name is looked for in steps: the message's own senderName unless it merely repeats
// the id, then the group member's names, then the peer's remark in a one-to-one chat, and last the
// id. A quoted own message must not get the peer's name, so "me" is expected there and not "Boss".
TEST_F(OutboxChecksTest, ReplySenderNameRules) {
    struct Case {
        const char* note;
        QVariantMap conversation;
        QVariantMap members;
        QVariantMap target;
        const char* expected;
    } cases[] = {
        {"its own name", {{"type", 1}}, {}, {{"id", "m"}, {"senderId", "u5"}, {"senderName", "老王"}}, "老王"},
        {"name equal to the id falls to the member",
         {{"type", 1}},
         {{"u5", QVariantMap{{"displayName", "王五"}}}},
         {{"id", "m"}, {"senderId", "u5"}, {"senderName", "u5"}},
         "王五"},
        {"member nickname first",
         {{"type", 1}},
         {{"u5", QVariantMap{{"myNickname", "小五"}, {"displayName", "王五"}}}},
         {{"id", "m"}, {"senderId", "u5"}},
         "小五"},
        {"member display_name last",
         {{"type", 1}},
         {{"u5", QVariantMap{{"display_name", "五哥"}}}},
         {{"id", "m"}, {"senderId", "u5"}},
         "五哥"},
        {"peer remark in one-to-one",
         {{"type", 0}, {"isFriend", true}, {"peerRemark", "老板"}, {"name", "Boss"}},
         {},
         {{"id", "m"}, {"senderId", "peer"}},
         "老板"},
        {"own message without a name: own id",
         {{"type", 0}, {"isFriend", true}, {"name", "Boss"}},
         {},
         {{"id", "m"}, {"senderId", "me"}},
         "me"},
        {"nothing known: the id", {{"type", 1}}, {}, {{"id", "m"}, {"senderId", "u9"}}, "u9"},
    };
    for (const Case& c : cases) {
        sent.clear();
        ChatOutbox box(transport, store, c.conversation, QStringLiteral("c1"), "me");
        box.setGroupMembers(c.members);
        // The target has to be set before the send, since the quote is built into the entry and
        // the options at that moment.
        box.setReplyTarget(c.target);
        ASSERT_EQ(box.sendText("re"), ChatOutbox::SendOutcome::sent) << c.note;
        // The list is newest first, so the first entry is the reply just sent.
        const QVariantMap reply = box.messages().first().toMap().value("replyTo").toMap();
        EXPECT_EQ(reply.value("senderName").toString(), QString::fromUtf8(c.expected)) << c.note;
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].options.replyToMessageId, QStringLiteral("m")) << c.note;
    }
}

// An exception from the transport must not leave sendText. The caller is told the message was
// sent, the entry stays in the list, and its timer is what turns it into a failed one.
TEST_F(OutboxChecksTest, AFailingHandOffIsOnlyLoggedAndTheTimeOutFailsTheEntry) {
    throwOnSend = true;
    ChatOutbox box(transport, store, {{"type", 1}}, QStringLiteral("c1"), "me");
    EXPECT_EQ(box.sendText("x"), ChatOutbox::SendOutcome::sent);
    const QString id = box.messages().first().toMap().value("clientMessageId").toString();
    EXPECT_TRUE(box.hasSendTimer(id));
    // Moving the manual clock on by the full time-out makes the timer fire at once, with no real
    // waiting.
    clock.advance(ChatOutbox::kSendTimeoutMs);
    EXPECT_TRUE(isTrue(box.findByClientMessageId(id)->value("sendFailed")));
    EXPECT_FALSE(box.hasSendTimer(id));
}

TEST_F(OutboxChecksTest, MergeAndConfirmedMaximum) {
    EXPECT_EQ(ChatOutbox::maxConfirmedSeqId({}), 0);
    // The pending entry and the preview seed with 40 are left out, "12" as text counts as a
    // number, and neither 7.9 nor a list beats it, so the maximum is 12.
    EXPECT_EQ(ChatOutbox::maxConfirmedSeqId(
                  {QVariantMap{{"seqId", PENDING_SEQ_ID}}, QVariantMap{{"seqId", 40}, {"previewSeed", true}},
                   QVariantMap{{"seqId", "12"}}, QVariantMap{{"seqId", 7.9}}, QVariantMap{{"seqId", QVariantList{}}}}),
              12);

    ChatOutbox box(transport, store, {{"type", 1}}, QStringLiteral("c1"), "me");
    box.mergeMessages({QVariantMap{{"id", "a"}, {"seqId", 3}}, QVariantMap{{"id", "b"}, {"seqId", 5}}});
    ASSERT_EQ(box.sendText("p"), ChatOutbox::SendOutcome::sent);
    const QVariantMap pending = box.messages().first().toMap();
    // The newest confirmed seq, 5 from message b, is noted when sending starts and not when it
    // fails, so the entry's later place does not depend on what arrives in between.
    EXPECT_EQ(pending.value("failedAtMaxSeqId").toLongLong(), 5);
    // Same id replaces; the pending entry is replaced by its confirmed copy.
    box.mergeMessages(
        {QVariantMap{{"id", "a"}, {"seqId", 3}, {"text", "edited"}},
         QVariantMap{{"id", "srv-9"}, {"clientMessageId", pending.value("clientMessageId")}, {"seqId", 6}}});
    // The order is now srv-9 with 6, b with 5, a with 3, so index 2 is the edited message. The
    // same id replaces here, whereas the free mergeMessages keeps the first copy unless a
    // clientMessageId matches.
    ASSERT_EQ(box.messages().size(), 3);
    EXPECT_EQ(box.messages()[0].toMap().value("id"), "srv-9");
    EXPECT_EQ(box.messages()[2].toMap().value("text"), "edited");
    EXPECT_EQ(box.confirmedMaxSeqId(), 6);
    // A confirmed entry is not replaced by clientMessageId again: a copy
    // with another id is a message of its own.
    box.mergeMessages(
        {QVariantMap{{"id", "srv-10"}, {"clientMessageId", pending.value("clientMessageId")}, {"seqId", 7}}});
    EXPECT_EQ(box.messages().size(), 4);
}

TEST_F(OutboxChecksTest, RefusalAndAcksOfOtherConversationsAreKeptApart) {
    ChatOutbox box(transport, store, {{"type", 1}}, QStringLiteral("c1"), "me");
    ASSERT_EQ(box.sendText("x"), ChatOutbox::SendOutcome::sent);
    const QString id = box.messages().first().toMap().value("clientMessageId").toString();
    // The clientMessageId fits but the conversation does not, so the entry must stay pending.
    box.onMessageEvent({{"type", "message_sent_ack"},
                        {"data", QVariantMap{{"clientMessageId", id}, {"conversationId", "other"}, {"seqId", 4}}}});
    EXPECT_EQ(box.findByClientMessageId(id)->value("seqId").toLongLong(), PENDING_SEQ_ID);
    // Data that is no map has to be passed over without disturbing the entry.
    box.onMessageEvent({{"type", "message_sent_ack"}, {"data", "not a map"}});
    // A refusal names no conversation here and still finds its entry, by clientMessageId alone.
    box.onMessageEvent({{"type", "message_send_failed"}, {"data", QVariantMap{{"clientMessageId", id}}}});
    EXPECT_TRUE(isTrue(box.findByClientMessageId(id)->value("sendFailed")));
    // The refusal also ends the timer, so the time-out cannot act on the entry a second time.
    EXPECT_FALSE(box.hasSendTimer(id));
    // Another member's message of this conversation joins the list.
    box.onMessageEvent(
        {{"type", "new_message"},
         {"data",
          QVariantMap{
              {"id", "srv-1"}, {"conversationId", "c1"}, {"senderId", "u2"}, {"content", "hey"}, {"seqId", 1}}}});
    // Looked up by id because the failed own message is listed too, and the order of the two is
    // not what is tested here.
    const auto incoming = std::find_if(box.messages().begin(), box.messages().end(),
                                       [](const QVariant& m) { return m.toMap().value("id") == "srv-1"; });
    ASSERT_NE(incoming, box.messages().end());
    // The sender u2 differs from "me", the user the box was made for. The event's content field is
    // read back as text in the list.
    EXPECT_FALSE(incoming->toMap().value("isMe").toBool());
    EXPECT_EQ(incoming->toMap().value("text"), "hey");
}

}  // namespace
}  // namespace qv
