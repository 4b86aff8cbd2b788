// Two built clients in one meeting, each come through the discover tab's
// lobby (demo1 creates, demo2 joins by code): demo2's chat line shows in
// demo1's chat as he wrote it, demo1's "👍" rises on demo2's stage, demo2
// raises a hand that only demo1 can allow and both then lose, and demo1's
// participants panel lists demo2 as present.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppMeetingInteractionsTest : public test::AppTwoClientsTest {
protected:
    static void openLobby(Client& c) {
        tap(c, QStringLiteral("railTab2"));
        tap(c, QStringLiteral("discoverMeetingsCard"));
        ASSERT_TRUE(c.waitFor(QStringLiteral("meetingLobbyPage")));
        settled(c);
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop meetingCreateButton opacity"), QStringLiteral("value 1")));
    }
    static void openMore(Client& c, const QString& entry) {
        tap(c, QStringLiteral("meetingMoreButton"));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop meetingMoreSheet visible"), QStringLiteral("value true")));
        tap(c, entry);
    }
    void grab(Client& c, const QString& file) {
        EXPECT_TRUE(c.ask(QStringLiteral("grab ") + artefacts + QLatin1Char('/') + file).startsWith("grabbed"));
    }
};

TEST_F(AppMeetingInteractionsTest, ChatReactionsRaisedHandsAndParticipantsBetweenTwoClients) {
    one = logInWithSources(home1, QStringLiteral("demo1"));
    two = logInWithSources(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    const QString id2 = QString::number(server.demo2);

    openLobby(a);
    tap(a, QStringLiteral("meetingCreateButton"));
    tap(a, QStringLiteral("meetingTypeNormal"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingTitleField")));
    ASSERT_TRUE(qv::test::enterText(a, QStringLiteral("meetingTitleField"), QStringLiteral("周会")));
    tap(a, QStringLiteral("meetingTitleConfirm"));
    tap(a, QStringLiteral("meetingPasswordConfirm"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingRoomPage")));
    ASSERT_TRUE(test::waitUntil([&] { return server.meetings->meetings().size() == 1; }));
    const server::MeetingHub::Meeting meeting = server.meetings->meetings().first();
    ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(meeting.roomId) == 1; }, 20000));
    settled(a);

    openLobby(b);
    ASSERT_TRUE(qv::test::enterText(b, QStringLiteral("meetingCodeField"), meeting.code));
    tap(b, QStringLiteral("meetingJoinButton"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingRoomPage")));
    ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(meeting.roomId) == 2; }, 20000));
    settled(b);

    // Chat: demo2 writes markup, demo1 reads it as the text it was.
    const QString line = QStringLiteral("<b>大家好</b> 我是 demo2");
    openMore(b, QStringLiteral("meetingMoreChat"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingChatInput")));
    ASSERT_TRUE(qv::test::enterText(b, QStringLiteral("meetingChatInput"), line));
    tap(b, QStringLiteral("meetingChatSend"));
    EXPECT_TRUE(test::waitUntil([&] { return b.value(QStringLiteral("prop meetingChatInput text")).isEmpty(); }));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("row meetingChatList 0 content"), QStringLiteral("value ") + line));
    EXPECT_EQ(b.value(QStringLiteral("prop meetingChatList count")), QStringLiteral("1"));
    openMore(a, QStringLiteral("meetingMoreChat"));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("row meetingChatList 0 content"), QStringLiteral("value ") + line));
    EXPECT_EQ(a.value(QStringLiteral("row meetingChatList 0 senderName")), QStringLiteral("演示用户二"));
    EXPECT_EQ(a.value(QStringLiteral("row meetingChatList 0 mine")), QStringLiteral("false"));
    EXPECT_EQ(b.value(QStringLiteral("row meetingChatList 0 mine")), QStringLiteral("true"));
    EXPECT_EQ(a.value(QStringLiteral("prop meetingChatList count")), QStringLiteral("1"));
    grab(a, QStringLiteral("meeting-chat-demo1.png"));
    for (Client* side : {&a, &b}) {
        ASSERT_EQ(side->ask(QStringLiteral("call meetingChatLayer close")), QStringLiteral("called"));
    }

    // A reaction from demo1 rises on demo2's stage; demo1's picker closes.
    openMore(a, QStringLiteral("meetingMoreReactions"));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingEmojiPicker visible"), QStringLiteral("value true")));
    tap(a, QStringLiteral("meetingEmojiOption0"));
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("prop meetingReactionOverlay lastEmoji"), QStringLiteral("value 👍")));
    grab(b, QStringLiteral("meeting-reaction-demo2.png"));
    // (The probe finds only what is shown.)
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find meetingEmojiPicker"), QStringLiteral("missing")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingReactionOverlay lastEmoji"), QStringLiteral("value 👍")));

    // demo2's hand: raised once the server says so; only demo1 opens the
    // list, and his allow lowers it on both sides.
    tap(b, QStringLiteral("meetingRaiseHandButton"));
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("prop meetingRaiseHandButton raised"), QStringLiteral("value true")));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingRaiseHandCount text"), QStringLiteral("value 1")));
    // The counter keeps above the tiles: the top-right tile's corner is
    // still the tile's, not under the counter.
    EXPECT_EQ(a.ask(QStringLiteral("click meetingRemoteTile_") + id2 + QStringLiteral(" 0.99 0.01")),
              QStringLiteral("clicked"));
    grab(a, QStringLiteral("meeting-hand-counter-demo1.png"));
    tap(b, QStringLiteral("meetingRaiseHandCounter"));
    EXPECT_EQ(b.ask(QStringLiteral("find meetingRaiseHandSheet")), QStringLiteral("missing"));
    tap(a, QStringLiteral("meetingRaiseHandListButton"));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingRaiseHandSheet visible"), QStringLiteral("value true")));
    // The name in the sheet's colour, the allow after it in blue.
    EXPECT_EQ(a.value(QStringLiteral("prop meetingRaiseHandAllow_") + id2 + QStringLiteral("Trailing text")),
              QStringLiteral("允许发言"));
    EXPECT_EQ(a.value(QStringLiteral("prop meetingRaiseHandAllow_") + id2 + QStringLiteral("Trailing color")),
              QStringLiteral("#1a6dff"));
    grab(a, QStringLiteral("meeting-hands-demo1.png"));
    tap(a, QStringLiteral("meetingRaiseHandAllow_") + id2);
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find meetingRaiseHandCounter"), QStringLiteral("missing")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop meetingRaiseHandButton raised"), QStringLiteral("value false")));
    EXPECT_EQ(b.ask(QStringLiteral("find meetingRaiseHandCounter")), QStringLiteral("missing"));

    // The participants: demo1 first as creator, demo2 present and removable.
    openMore(a, QStringLiteral("meetingMoreParticipants"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("participantRow_") + id2));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop participantRow_") + id2 + QStringLiteral(" statusText"),
                                QStringLiteral("value 在线")));
    EXPECT_TRUE(a.waitFor(QStringLiteral("participantRemove_") + id2));
    EXPECT_EQ(a.value(QStringLiteral("prop participantsOnlineCount text")), QStringLiteral("2 人在线"));
    // The strip has slid in from the right edge to its place.
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop participantsSidePanel slide"), QStringLiteral("value 0")));
    grab(a, QStringLiteral("meeting-participants-demo1.png"));
    ASSERT_EQ(a.ask(QStringLiteral("call meetingParticipantsLayer close")), QStringLiteral("called"));

    tap(a, QStringLiteral("meetingEndButton"));
    tap(a, QStringLiteral("meetingHostEnd"));
    for (Client* side : {&a, &b}) {
        EXPECT_TRUE(side->waitForAnswer(QStringLiteral("find meetingRoomPage"), QStringLiteral("missing"), 15000));
    }
}

}  // namespace
}  // namespace qv
