// A meeting between two built clients: demo1 creates it in the lobby and
// shares it into the chat with demo2, demo2 joins from the card, both stages
// show the other's camera, demo1 shares the test screen and demo2 sees it,
// demo2 minimises the meeting and restores it, and demo1's end closes demo2's
// page and turns the card ended.

#include <gtest/gtest.h>

#include <QImage>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppMeetingTest : public test::AppTwoClientsTest {
protected:
    static int frames(Client& c, const QString& view) {
        return c.value(QStringLiteral("prop ") + view + QStringLiteral(" frameCount")).toInt();
    }
    // The window's colour in the middle of the remote tile of the user.
    QColor tileColour(Client& c, const QString& userId, const QString& file) {
        const QString tile = QStringLiteral("meetingRemoteTile_") + userId;
        EXPECT_EQ(c.ask(QStringLiteral("call ") + tile + QStringLiteral(" measure")), QStringLiteral("called"));
        const QStringList centre = c.value(QStringLiteral("prop ") + tile + QStringLiteral(" centre")).split(',');
        const QString path = artefacts + QLatin1Char('/') + file;
        EXPECT_TRUE(c.ask(QStringLiteral("grab ") + path).startsWith(QStringLiteral("grabbed")));
        const QImage picture(path);
        if (centre.size() != 2 || picture.isNull()) return {};
        return picture.pixelColor(centre[0].toInt() * picture.width() / 1200,
                                  centre[1].toInt() * picture.height() / 800);
    }
};

TEST_F(AppMeetingTest, CreatedSharedJoinedSeenOnBothStagesAndEndedByTheHost) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    const QString id1 = QString::number(server.demo1);
    const QString id2 = QString::number(server.demo2);

    // demo1: the discover tab's meetings card opens the lobby; an operator
    // creates a normal meeting without a password.
    tap(a, QStringLiteral("railTab2"));
    tap(a, QStringLiteral("discoverMeetingsCard"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingLobbyPage")));
    settled(a);
    // The tiles fade in as the page appears, and the row places them only
    // once the page has its width: a click before that lands on the wrong
    // tile.
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingCreateButton opacity"), QStringLiteral("value 1")));
    tap(a, QStringLiteral("meetingCreateButton"));
    tap(a, QStringLiteral("meetingTypeNormal"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingTitleField")));
    ASSERT_TRUE(qv::test::enterText(a, QStringLiteral("meetingTitleField"), QStringLiteral("产品周会")));
    tap(a, QStringLiteral("meetingTitleConfirm"));
    tap(a, QStringLiteral("meetingPasswordConfirm"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingRoomPage")));
    ASSERT_TRUE(test::waitUntil([&] { return server.meetings->meetings().size() == 1; }));
    const server::MeetingHub::Meeting meeting = server.meetings->meetings().first();
    EXPECT_TRUE(meeting.password.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(meeting.roomId) == 1; }, 20000));
    settled(a);
    EXPECT_EQ(a.value(QStringLiteral("prop meetingTitle text")), QStringLiteral("产品周会"));
    tap(a, QStringLiteral("meetingCameraButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingLocalView")));

    // Shared into the chat with demo2 through the conversation picker.
    tap(a, QStringLiteral("meetingMoreButton"));
    tap(a, QStringLiteral("meetingMoreShare"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("forwardTargetPicker")));
    settled(a);
    tap(a, QStringLiteral("forwardTarget_") + d12);
    tap(a, QStringLiteral("forwardPickerConfirm"));
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("会议已分享")));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("find forwardTargetPicker"), QStringLiteral("missing")));

    // demo2 joins from the card in the chat.
    test::openChat(b, d12);
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingInvitationCard"), 15000));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop meetingCardAction_") + meeting.id + QStringLiteral(" text"),
                                QStringLiteral("value 立即加入")));
    tap(b, QStringLiteral("meetingCardTap_") + meeting.id);
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingRoomPage")));
    ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(meeting.roomId) == 2; }, 20000));
    settled(b);
    tap(b, QStringLiteral("meetingCameraButton"));

    // Each stage: two tiles, the other's camera in the other's colour.
    for (Client* side : {&a, &b}) {
        EXPECT_TRUE(side->waitForAnswer(QStringLiteral("prop meetingStage tileCount"), QStringLiteral("value 2")));
    }
    ASSERT_TRUE(test::waitUntil([&] { return frames(a, QStringLiteral("meetingRemoteView_") + id2) > 0; }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return frames(b, QStringLiteral("meetingRemoteView_") + id1) > 0; }, 20000));
    const QColor onA = tileColour(a, id2, QStringLiteral("meeting-demo1-stage.png"));
    const QColor onB = tileColour(b, id1, QStringLiteral("meeting-demo2-stage.png"));
    EXPECT_GT(onA.blue(), 150) << onA.name().toStdString();
    EXPECT_LT(onA.red(), 100) << onA.name().toStdString();
    EXPECT_GT(onB.red(), 150) << onB.name().toStdString();
    EXPECT_LT(onB.blue(), 100) << onB.name().toStdString();

    // demo1 shares the test screen; demo2's stage shows it.
    tap(a, QStringLiteral("meetingScreenShareButton"));
    tap(a, QStringLiteral("meetingShareSource_0"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingRemoteScreenView"), 20000));
    EXPECT_TRUE(test::waitUntil([&] { return frames(b, QStringLiteral("meetingRemoteScreenView")) > 0; }, 20000));
    EXPECT_TRUE(b.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-demo2-screen.png"))
                    .startsWith(QStringLiteral("grabbed")));
    EXPECT_EQ(b.value(QStringLiteral("prop meetingRemoteShareLabel text")),
              QStringLiteral("🖥 演示用户一 的屏幕"));
    EXPECT_EQ(a.value(QStringLiteral("prop meetingScreenShareButton active")), QStringLiteral("true"));

    // demo2 minimises the meeting to the floating window and brings it back:
    // the same meeting, entered once, still showing demo1's screen.
    tap(b, QStringLiteral("meetingMinimizeButton"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("floatingMeetingBar")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("find meetingRoomPage"), QStringLiteral("missing")));
    EXPECT_TRUE(b.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-demo2-floating.png"))
                    .startsWith(QStringLiteral("grabbed")));
    EXPECT_EQ(server.rtcRelay.memberCount(meeting.roomId), 2);
    settled(b);
    tap(b, QStringLiteral("floatingMeetingBar"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingRoomPage")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("find floatingMeetingBar"), QStringLiteral("missing")));
    EXPECT_TRUE(b.waitFor(QStringLiteral("meetingRemoteScreenView")));
    ASSERT_TRUE(b.logSays(QStringLiteral("[MeetingState] setActive")));
    EXPECT_EQ(b.console.count(QStringLiteral("[MeetingState] enterMeeting")), 1);
    EXPECT_EQ(b.console.count(QStringLiteral("[MeetingMediaRoom] enterRoom")), 1);
    EXPECT_EQ(server.rtcRelay.memberCount(meeting.roomId), 2);
    settled(b);

    // demo1 ends it for everyone; demo2's page closes and the card says so.
    tap(a, QStringLiteral("meetingEndButton"));
    tap(a, QStringLiteral("meetingHostEnd"));
    for (Client* side : {&a, &b}) {
        EXPECT_TRUE(side->waitForAnswer(QStringLiteral("find meetingRoomPage"), QStringLiteral("missing"), 15000));
    }
    EXPECT_TRUE(test::waitUntil([&] { return server.meetings->meeting(meeting.id)->status == 1; }));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop meetingCardAction_") + meeting.id + QStringLiteral(" text"),
                                QStringLiteral("value 会议已结束")));
    EXPECT_EQ(server.rtcRelay.memberCount(meeting.roomId), 0);
}

}  // namespace
}  // namespace qv
