// The host's controls between two built clients in one meeting: demo1
// creates it, demo2 joins by its code from the lobby, demo1 mutes demo2 from
// the controls that show over demo2's tile when the pointer is on it, and
// demo2 is told and finds his microphone button inactive and deaf to taps.
// In a live meeting demo2 asks to go on stage, demo1 approves from his
// link-mic panel, demo2's stream reaches demo1, and demo2's end of his link
// takes it away while demo1 stays on stage.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppMeetingControlsTest : public test::AppTwoClientsTest {
protected:
    // demo1 creates a meeting of the kind and demo2 joins it by its code.
    void meetingOf(const QString& kind, const QString& title, server::MeetingHub::Meeting* out) {
        Client& a = *one;
        Client& b = *two;
        openLobby(a);
        tap(a, QStringLiteral("meetingCreateButton"));
        tap(a, kind);
        ASSERT_TRUE(a.waitFor(QStringLiteral("meetingTitleField")));
        ASSERT_TRUE(qv::test::enterText(a, QStringLiteral("meetingTitleField"), title));
        tap(a, QStringLiteral("meetingTitleConfirm"));
        tap(a, QStringLiteral("meetingPasswordConfirm"));
        ASSERT_TRUE(a.waitFor(QStringLiteral("meetingRoomPage")));
        ASSERT_TRUE(test::waitUntil([&] { return server.meetings->meetings().size() == 1; }));
        *out = server.meetings->meetings().first();
        ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(out->roomId) == 1; }, 20000));
        openLobby(b);
        ASSERT_TRUE(qv::test::enterText(b, QStringLiteral("meetingCodeField"), out->code));
        tap(b, QStringLiteral("meetingJoinButton"));
        ASSERT_TRUE(b.waitFor(QStringLiteral("meetingRoomPage")));
        ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(out->roomId) == 2; }, 20000));
        settled(b);
    }
    static void openLobby(Client& c) {
        tap(c, QStringLiteral("railTab2"));
        tap(c, QStringLiteral("discoverMeetingsCard"));
        ASSERT_TRUE(c.waitFor(QStringLiteral("meetingLobbyPage")));
        settled(c);
        // The tiles fade in, and a click before they are placed lands on
        // the wrong one.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop meetingCreateButton opacity"), QStringLiteral("value 1")));
    }
};

TEST_F(AppMeetingControlsTest, TheHostMutesAMemberFromHisTileAndTheMemberIsTold) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    const QString id2 = QString::number(server.demo2);

    server::MeetingHub::Meeting meeting;
    meetingOf(QStringLiteral("meetingTypeNormal"), QStringLiteral("周例会"), &meeting);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(b.value(QStringLiteral("prop meetingMicButton active")), QStringLiteral("true"));

    // demo1: the pointer on demo2's tile brings its controls.
    const QString tile = QStringLiteral("meetingRemoteTile_") + id2;
    ASSERT_TRUE(a.waitFor(tile, 20000));
    settled(a);
    // The mouse rests where it last clicked; it moves to the room's top bar.
    ASSERT_EQ(a.ask(QStringLiteral("hover meetingTopBar")), QStringLiteral("hovered"));
    EXPECT_EQ(a.ask(QStringLiteral("find meetingTileHostMute_") + id2), QStringLiteral("missing"));
    EXPECT_EQ(a.ask(QStringLiteral("find meetingTileMuteMark_") + id2), QStringLiteral("missing"));
    ASSERT_EQ(a.ask(QStringLiteral("hover ") + tile), QStringLiteral("hovered"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingTileControls_") + id2));
    EXPECT_EQ(a.value(QStringLiteral("prop meetingTileHostMute_") + id2 + QStringLiteral(" label")),
              QStringLiteral("禁音"));
    EXPECT_EQ(a.value(QStringLiteral("prop meetingTileSilence_") + id2 + QStringLiteral(" label")),
              QStringLiteral("禁言"));
    EXPECT_TRUE(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-host-tile-controls.png"))
                    .startsWith(QStringLiteral("grabbed")));
    tap(a, QStringLiteral("meetingTileHostMute_") + id2);

    // demo2 is told; his microphone is off and stays off when tapped.
    EXPECT_TRUE(test::toastSays(b, QStringLiteral("主持人已将你静音")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop meetingMicButton active"), QStringLiteral("value false")));
    tap(b, QStringLiteral("meetingMicButton"));
    EXPECT_EQ(b.value(QStringLiteral("prop meetingMicButton active")), QStringLiteral("false"));
    EXPECT_TRUE(b.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-member-muted.png"))
                    .startsWith(QStringLiteral("grabbed")));
    // The host's button turned once the server's frame came back to him.
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingTileHostMute_") + id2 + QStringLiteral(" label"),
                                QStringLiteral("value 取消禁音")));
    // With the pointer away the tile keeps the mute mark for all to see.
    ASSERT_EQ(a.ask(QStringLiteral("hover meetingTopBar")), QStringLiteral("hovered"));
    EXPECT_TRUE(a.waitFor(QStringLiteral("meetingTileMuteMark_") + id2));
    EXPECT_TRUE(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-host-sees-muted-tile.png"))
                    .startsWith(QStringLiteral("grabbed")));
}

TEST_F(AppMeetingControlsTest, AnApprovedMemberGoesOnStageInALiveMeetingAndLeavesItAgain) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    const QString id2 = QString::number(server.demo2);
    server::MeetingHub::Meeting meeting;
    meetingOf(QStringLiteral("meetingTypeLive"), QStringLiteral("新品发布"), &meeting);
    ASSERT_FALSE(HasFailure());
    settled(a);
    EXPECT_EQ(a.value(QStringLiteral("prop meetingStage remoteTileCount")), QStringLiteral("0"));

    // demo2, in the audience, asks from his toolbar.
    tap(b, QStringLiteral("meetingLinkMicButton"));
    tap(b, QStringLiteral("linkMicRequestButton"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("linkMicWaiting")));
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("演示用户二申请连麦")));

    // demo1 approves from the "更多" sheet's link-mic panel.
    tap(a, QStringLiteral("meetingMoreButton"));
    tap(a, QStringLiteral("meetingMoreLinkMic"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("linkMicHostPanel")));
    tap(a, QStringLiteral("linkMicApprove_") + id2);
    ASSERT_TRUE(a.waitFor(QStringLiteral("linkMicLinkedRow_") + id2));
    EXPECT_TRUE(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-link-mic-host.png"))
                    .startsWith(QStringLiteral("grabbed")));

    // demo2 is on stage, and his stream reaches demo1's room.
    ASSERT_TRUE(b.waitFor(QStringLiteral("linkMicLinkedMark")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingStage remoteTileCount"), QStringLiteral("value 1"), 20000));

    // demo2 ends his link: his stream goes from demo1's room, and demo1
    // keeps his own microphone and place.
    tap(b, QStringLiteral("linkMicEndOwnButton"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("linkMicRequestButton")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingStage remoteTileCount"), QStringLiteral("value 0"), 20000));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find linkMicLinkedRow_") + id2, QStringLiteral("missing")));
    EXPECT_EQ(a.value(QStringLiteral("prop meetingMicButton active")), QStringLiteral("true"));
}

}  // namespace
}  // namespace qv
