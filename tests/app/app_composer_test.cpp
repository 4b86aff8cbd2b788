#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::message;
using test::newestIs;
using test::send;
using test::toastSays;

// The input side of the chat page in the built client: the emoji and
// sticker panel, the dice, quoting, mentions from an avatar, the list's
// return to its newest end and the actions that are not available yet.
// Two clients where the other side has to see what was sent.
class AppComposerTest : public test::AppTwoClientsTest {
protected:
    // demo1 and demo2 signed in, each with the conversation open.
    void openOnBoth(const QString& conversationId) {
        one = logIn(home1, QStringLiteral("demo1"));
        two = logIn(home2, QStringLiteral("demo2"));
        ASSERT_FALSE(HasFailure());
        test::openChat(*one, conversationId);
        test::openChat(*two, conversationId);
    }
    QVariantMap lastStored(const QString& conversationId) const {
        return server.realtime.storedMessages(conversationId).last().toMap();
    }
};

// The panel opens from the bar's smiley: an emoji goes in at the cursor,
// the dice cell sends a dice whose face the server chose, and the peer's
// client shows that face.
TEST_F(AppComposerTest, PanelEmojiGoesIntoTheInputAndItsDiceReachesThePeerAsADice) {
    openOnBoth(d12);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    ASSERT_TRUE(newestIs(b, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("true")));

    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("type composerInput ab"), "typed");
    ASSERT_EQ(a.ask("click toolEmoji"), "clicked");
    ASSERT_EQ(a.ask("wait stickerPanel"), "found");
    ASSERT_EQ(a.ask("click emojiCell1"), "clicked");  // cell 0 is the dice
    EXPECT_EQ(a.value("prop composerInput text"), QStringLiteral("ab😀"));

    const qsizetype storedBefore = server.realtime.storedMessages(d12).size();
    ASSERT_EQ(a.ask("click emojiCell0"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return server.realtime.storedMessages(d12).size() == storedBefore + 1; }));
    const QVariantMap stored = lastStored(d12);
    EXPECT_EQ(stored.value("contentType").toInt(), 8);
    const QVariantMap dice = QJsonDocument::fromJson(stored.value("content").toString().toUtf8()).toVariant().toMap();
    EXPECT_EQ(dice.value("type"), QStringLiteral("dice"));
    const int face = dice.value("value").toInt();
    ASSERT_TRUE(face >= 1 && face <= 6) << face;
    // The typed text stays: the dice is not the text's send.
    EXPECT_EQ(a.value("prop composerInput text"), QStringLiteral("ab😀"));

    // Both sides draw the server's face, the same on each.
    const QString die = "chatMessage_" + stored.value("id").toString() + "/diceFace";
    for (Client* c : {&a, &b}) {
        ASSERT_TRUE(c->waitForAnswer("prop " + die + " face", QStringLiteral("value %1").arg(face), 15000));
        EXPECT_EQ(c->value("prop " + die + " label"), QStringLiteral("骰子 %1 点").arg(face));
    }
    EXPECT_EQ(message(b, 0, "isMe"), "false");

    // The favourites page: with an empty library there is only the cell
    // that adds one.
    ASSERT_EQ(a.ask("click stickerTab1"), "clicked");
    ASSERT_EQ(a.ask("wait stickerGrid"), "found");
    EXPECT_EQ(a.value("prop stickerGrid count"), "1");
}

// Quoting a message shows the quote bar; the text sent next carries the
// quote, the bar goes, and the peer's client shows the quoted message.
TEST_F(AppComposerTest, AQuotedMessageShowsInTheBarAndTravelsWithTheReply) {
    openOnBoth(d12);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    ASSERT_TRUE(newestIs(a, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));
    const QString quotedId = message(a, 0, "messageId");
    ASSERT_FALSE(quotedId.isEmpty());

    EXPECT_EQ(a.ask("find replyBar"), "missing");
    ASSERT_EQ(a.ask("call chatPage quoteMessage " + quotedId), "called");
    ASSERT_EQ(a.ask("wait replyBar"), "found");
    EXPECT_EQ(a.value("prop replySenderName text"), QStringLiteral("演示用户二"));
    EXPECT_EQ(a.value("prop replyPreviewText text"), QStringLiteral("周末一起吃饭吗？"));

    send(a, QStringLiteral("好的，几点？"));
    ASSERT_TRUE(newestIs(a, QStringLiteral("好的，几点？"), QStringLiteral("true")));
    EXPECT_TRUE(test::waitUntil([&] { return a.ask("find replyBar") == u"missing"; }));
    ASSERT_TRUE(test::waitUntil([&] { return lastStored(d12).value("content").toString() == u"好的，几点？"; }));
    EXPECT_EQ(lastStored(d12).value("replyToMessageId"), quotedId);

    // Both sides draw the quote above the reply.
    const QString reply = "chatMessage_" + lastStored(d12).value("id").toString();
    for (Client* c : {&a, &b}) {
        ASSERT_TRUE(
            c->waitForAnswer("prop " + reply + "/replyText text", QStringLiteral("value 周末一起吃饭吗？"), 15000));
        EXPECT_EQ(c->value("prop " + reply + "/replyName text"), QStringLiteral("演示用户二"));
    }

    // A quote taken back before sending leaves the next text plain.
    ASSERT_EQ(a.ask("call chatPage quoteMessage " + quotedId), "called");
    ASSERT_EQ(a.ask("wait replyBar"), "found");
    ASSERT_EQ(a.ask("click replyCancel"), "clicked");
    EXPECT_TRUE(test::waitUntil([&] { return a.ask("find replyBar") == u"missing"; }));
    send(a, QStringLiteral("算了"));
    ASSERT_TRUE(test::waitUntil([&] { return lastStored(d12).value("content").toString() == u"算了"; }));
    EXPECT_FALSE(lastStored(d12).contains("replyToMessageId"));
}

// Holding (or right-clicking) a member's avatar in the group writes
// "@name " into the input; the text sent then mentions the member, whose
// client marks it as mentioning them.
TEST_F(AppComposerTest, AMembersAvatarInTheGroupPutsTheirMentionIntoTheInput) {
    const QString group = QStringLiteral("grp_demo");
    openOnBoth(group);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    // demo2 writes; demo1 holds demo2's avatar on that message.
    send(b, QStringLiteral("我到了"));
    ASSERT_TRUE(newestIs(a, QStringLiteral("我到了"), QStringLiteral("false")));
    const QString row = "chatMessage_" + message(a, 0, "messageId");

    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("commit composerInput 请"), "committed");
    ASSERT_EQ(a.ask("click " + row + "/peerAvatar right"), "clicked");
    // A blank separates the mention from the word before it (the probe's
    // answer drops the one after it; the sent text below shows it).
    ASSERT_TRUE(test::waitUntil([&] { return a.value("prop composerInput text") != u"请"; }));
    ASSERT_EQ(a.value("prop composerInput text"), QStringLiteral("请 @演示用户二"));
    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("commit composerInput 确认"), "committed");
    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("key composerInput Return"), "pressed");

    ASSERT_TRUE(
        test::waitUntil([&] { return lastStored(group).value("content").toString() == u"请 @演示用户二 确认"; }));
    EXPECT_EQ(lastStored(group).value("mentions").toList(), QVariantList{QString::number(server.demo2)});
    ASSERT_TRUE(newestIs(b, QStringLiteral("请 @演示用户二 确认"), QStringLiteral("false")));
    EXPECT_EQ(b.ask("find chatMessage_" + lastStored(group).value("id").toString() + "/mentionMark"), "found");

    // One's own avatar mentions nobody.
    ASSERT_TRUE(newestIs(a, QStringLiteral("请 @演示用户二 确认"), QStringLiteral("true")));
    ASSERT_TRUE(test::newestAcknowledged(a));
    ASSERT_EQ(a.ask("click chatMessage_" + message(a, 0, "messageId") + "/ownAvatar right"), "clicked");
    EXPECT_EQ(a.value("prop composerInput text"), QString());
}

// A send from far up the history brings the list back to the newest end.
TEST_F(AppComposerTest, SendingFromUpTheHistoryReturnsTheListToTheNewestEnd) {
    for (int i = 0; i < 40; ++i) {
        server.realtime.appendMessage(d12, server.demo2, QStringLiteral("历史消息 %1").arg(i));
    }
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, d12);
    ASSERT_TRUE(newestIs(a, QStringLiteral("历史消息 39"), QStringLiteral("false")));
    ASSERT_TRUE(a.waitForAnswer("prop messageList atYEnd", "value true"));

    ASSERT_TRUE(a.ask("scroll messageList -2000").startsWith("scrolled"));
    ASSERT_TRUE(a.waitForAnswer("prop scrollToLatestButton shown", "value true"));
    EXPECT_EQ(a.value("prop messageList atYEnd"), "false");

    send(a, QStringLiteral("回到最新"));
    ASSERT_TRUE(newestIs(a, QStringLiteral("回到最新"), QStringLiteral("true")));
    // At the newest end to the pixel: the view places its content on whole
    // pixels, so a list of fractional height ends a fraction short of the
    // exact end that atYEnd asks for.
    const auto distanceFromNewest = [&] {
        const double end = a.value("prop messageList originY").toDouble() +
                           a.value("prop messageList contentHeight").toDouble() -
                           a.value("prop messageList height").toDouble();
        return std::abs(end - a.value("prop messageList contentY").toDouble());
    };
    EXPECT_TRUE(test::waitUntil([&] { return distanceFromNewest() < 1.0; })) << distanceFromNewest();
    EXPECT_TRUE(a.waitForAnswer("prop scrollToLatestButton shown", "value false"));
}

// The composer's phone tool places a voice call to the chat's peer; demo2
// is not signed in, so the server answers offline and the page says so
// before it closes, leaving the record in the conversation.
TEST_F(AppComposerTest, TheCallButtonCallsThePeerWhoIsOffline) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, d12);
    ASSERT_EQ(a.ask(QStringLiteral("click voiceCallButton")), "clicked");
    ASSERT_TRUE(a.waitFor(QStringLiteral("callPage")));
    ASSERT_TRUE(test::waitUntil([&] { return !server.realtime.framesOfType("call_invite").isEmpty(); }));
    const QVariantMap invite = server.realtime.framesOfType("call_invite").first().event;
    EXPECT_EQ(invite.value("targetUserId").toString(), QString::number(server.demo2));
    EXPECT_EQ(invite.value("callType").toInt(), 0);
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop callEndText text"), QStringLiteral("value 对方不在线")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing")));
    const QString home = QDir(home1.path()).canonicalPath();
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(home, d12, "last_message_content_type") == u"5"; }));
    EXPECT_EQ(test::storedValue(home, d12, "last_message_content"),
              QStringLiteral(R"({"callType":0,"duration":0,"reason":"timeout"})"));
    EXPECT_EQ(a.value("prop messageList count"), "3");  // no message was sent
}

}  // namespace
}  // namespace qv
