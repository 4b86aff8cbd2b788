// Escape and clicks as they reach the top layer only, in the built client:
// a meeting's panels close on Escape and leave the room as it was, the
// participants strip leaves "结束" free, a call's device panel closes on
// Escape and leaves the call on screen, and the group's invite sheet
// closes on Escape. Also the wide layout's way to the hidden run-log entry.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "group_hub.h"
#include "meeting_hub.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppTopLayerTest : public test::AppTwoClientsTest {
protected:
    static void openMore(Client& c, const QString& entry) {
        tap(c, QStringLiteral("meetingMoreButton"));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop meetingMoreSheet visible"), QStringLiteral("value true")));
        tap(c, entry);
    }
    // The room is still on screen, full size.
    static void expectRoomAsItWas(Client& c) {
        EXPECT_EQ(c.ask(QStringLiteral("find meetingRoomPage")), QStringLiteral("found"));
        EXPECT_EQ(c.ask(QStringLiteral("find floatingMeetingBar")), QStringLiteral("missing"));
    }
};

// demo1's own meeting: Escape in the chat, the beauty panel and the
// participants strip closes that one; then, with the strip open, one click
// on "结束" offers the end.
TEST_F(AppTopLayerTest, EscapeInAMeetingClosesOnlyThePanelAndTheStripLeavesTheEndButtonFree) {
    one = logInWithSources(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    tap(a, QStringLiteral("railTab2"));
    tap(a, QStringLiteral("discoverMeetingsCard"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingLobbyPage")));
    settled(a);
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingCreateButton opacity"), QStringLiteral("value 1")));
    tap(a, QStringLiteral("meetingCreateButton"));
    tap(a, QStringLiteral("meetingTypeNormal"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingTitleField")));
    ASSERT_EQ(a.ask(QStringLiteral("click meetingTitleField")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("type meetingTitleField standup")), QStringLiteral("typed"));
    tap(a, QStringLiteral("meetingTitleConfirm"));
    tap(a, QStringLiteral("meetingPasswordConfirm"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingRoomPage")));
    ASSERT_TRUE(test::waitUntil([&] { return server.meetings->meetings().size() == 1; }));
    settled(a);

    struct Panel {
        const char* entry;   // the "更多" sheet's entry
        const char* inside;  // an item of the panel the key goes to
        const char* layer;
    };
    const Panel panels[] = {
        {"meetingMoreChat", "meetingChatInput", "meetingChatLayer"},
        {"meetingMoreBeauty", "beautyPanel", "meetingBeautyLayer"},
        {"meetingMoreParticipants", "participantsSidePanel", "meetingParticipantsLayer"},
    };
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.entry);
        openMore(a, QString::fromLatin1(p.entry));
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(a.waitFor(QString::fromLatin1(p.inside)));
        if (QLatin1String(p.entry) == QLatin1String("meetingMoreChat")) {
            // The chat's header: its name and the count of its lines.
            EXPECT_EQ(a.value(QStringLiteral("prop meetingChatTitle text")), QStringLiteral("会议聊天"));
            EXPECT_EQ(a.value(QStringLiteral("prop meetingChatCount text")), QStringLiteral("0 条消息"));
        }
        ASSERT_EQ(a.ask(QStringLiteral("keyboard Escape")), QStringLiteral("pressed"));
        EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find %1").arg(QLatin1String(p.inside)), QStringLiteral("missing")));
        EXPECT_EQ(a.ask(QStringLiteral("find %1").arg(QLatin1String(p.layer))), QStringLiteral("missing"));
        expectRoomAsItWas(a);
    }

    openMore(a, QStringLiteral("meetingMoreParticipants"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("participantsSidePanel")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop participantsSidePanel slide"), QStringLiteral("value 0")));
    ASSERT_EQ(
        a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_meeting_participants_strip_1200x800.png")),
        QStringLiteral("grabbed"));
    ASSERT_EQ(a.ask(QStringLiteral("click meetingEndButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingHostEnd")));
    tap(a, QStringLiteral("meetingHostEnd"));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find meetingRoomPage"), QStringLiteral("missing"), 15000));
}

// In a video call, Escape with the device panel open closes the panel and
// the call stays on screen, talking.
TEST_F(AppTopLayerTest, EscapeInACallWithTheDevicePanelOpenClosesThePanelOnly) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red", "440");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue", "660");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    tap(a, QStringLiteral("chatCallButton"));
    tap(a, QStringLiteral("callSheetVideo"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("callAcceptButton")));
    settled(b);
    tap(b, QStringLiteral("callAcceptButton"));
    const auto callState = [](Client& c) { return c.value(QStringLiteral("prop callPage callState")); };
    ASSERT_TRUE(test::waitUntil([&] { return callState(a) == u"active"; }, 20000)) << callState(a).toStdString();
    settled(a);

    tap(a, QStringLiteral("callDevicesButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("deviceSelectionPanel")));
    ASSERT_EQ(a.ask(QStringLiteral("keyboard Escape")), QStringLiteral("pressed"));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find deviceSelectionPanel"), QStringLiteral("missing")));
    EXPECT_EQ(a.ask(QStringLiteral("find callPage")), QStringLiteral("found"));
    EXPECT_EQ(a.ask(QStringLiteral("find callFloatingBar")), QStringLiteral("missing"));
    EXPECT_EQ(callState(a), QStringLiteral("active"));

    tap(a, QStringLiteral("callHangupButton"));
    EXPECT_TRUE(test::waitUntil([&] { return server.calls->calls().isEmpty(); }));
}

// The group's invite sheet closes on Escape, back to the info page.
TEST_F(AppTopLayerTest, TheGroupInviteSheetClosesOnEscape) {
    server::GroupHub groups(server.http.accounts(), server.realtime);
    const QString group = groups.createGroup(QStringLiteral("读书会"), {server.demo1, server.demo2});
    server.realtime.appendMessage(group, server.demo2, QStringLiteral("这周读哪本？"));
    one = test::logIn(QDir(home1.path()).canonicalPath(), QStringLiteral("demo1"), 4);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, group);
    tap(a, QStringLiteral("chatDetailsButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("inviteTile")));
    settled(a);
    tap(a, QStringLiteral("inviteTile"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("inviteFriendList")));
    ASSERT_EQ(a.ask(QStringLiteral("keyboard Escape")), QStringLiteral("pressed"));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find inviteFriendList"), QStringLiteral("missing")));
    EXPECT_EQ(a.ask(QStringLiteral("find inviteTile")), QStringLiteral("found"));
}

// On the wide layout seven quick taps on the rail's "我" show the hidden
// run-log entry, which opens the run log; seven more hide it.
TEST_F(AppTopLayerTest, SevenTapsOnTheRailsMeShowTheRunLogEntry) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    ASSERT_TRUE(a.waitFor(QStringLiteral("railTab3")));
    EXPECT_EQ(a.ask(QStringLiteral("find debugEntryButton")), QStringLiteral("missing"));
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(a.ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
    }
    ASSERT_TRUE(a.waitFor(QStringLiteral("debugEntryButton")));
    EXPECT_EQ(a.value(QStringLiteral("prop debugEntryButton x")), QStringLiteral("1148"));
    settled(a);
    tap(a, QStringLiteral("debugEntryButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("runLogPage")));
    settled(a);
    ASSERT_EQ(a.ask(QStringLiteral("key runLogPage Escape")), QStringLiteral("pressed"));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("find runLogPage"), QStringLiteral("missing")));
    settled(a);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(a.ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
    }
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find debugEntryButton"), QStringLiteral("missing")));
}

// The registration page at 1200 x 800: with an error line under a field,
// the "注册" button still lies inside the window, where a click reaches it.
TEST_F(AppTopLayerTest, TheRegisterButtonStaysInsideTheWindowWithAnErrorLine) {
    one = test::openLoginPage(QDir(home1.path()).canonicalPath());
    Client& c = *one;
    ASSERT_EQ(c.ask(QStringLiteral("resize 1200 800")), QStringLiteral("resized"));
    tap(c, QStringLiteral("loginRegisterLink"));
    ASSERT_TRUE(c.waitFor(QStringLiteral("registerPage")));
    settled(c);
    ASSERT_EQ(c.ask(QStringLiteral("click registerUsernameField/fieldInput")), QStringLiteral("clicked"));
    ASSERT_EQ(c.ask(QStringLiteral("type registerUsernameField/fieldInput a-b")), QStringLiteral("typed"));
    // Once the page is laid out at the window's new size.
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("click registerButton"), QStringLiteral("clicked")));
    ASSERT_TRUE(c.waitFor(QStringLiteral("registerUsernameError")));
    // The page has scrolled as far as the button, and the error line is
    // still on screen.
    EXPECT_TRUE(
        test::waitUntil([&] { return c.value(QStringLiteral("prop registerScroller contentY")).toDouble() > 0; }));
    ASSERT_EQ(c.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_register_error_1200x800.png")),
              QStringLiteral("grabbed"));
    EXPECT_EQ(c.ask(QStringLiteral("find registerUsernameError")), QStringLiteral("found"));
}

}  // namespace
}  // namespace qv
