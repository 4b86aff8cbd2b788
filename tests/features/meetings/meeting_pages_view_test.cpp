// The room page per role and the floating window on screen (no engine):
// which toolbar a member gets, the audience's waiting panel, the creator's
// lock, the texts of a live meeting; pictures kept as artefacts.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/meetings/meeting_state.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"

namespace {

const char* kRoomHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    visible: true; width: 1000; height: 700; color: "black"
    MeetingRoomPage { anchors.fill: parent }
}
)";

// The floating window gets neither anchors nor a size, unlike the pages, so its place and its size
// come from the component itself.
const char* kFloatingHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    visible: true; width: 1000; height: 700; color: "#F5F6FA"
    FloatingMeetingWindow { }
}
)";

const char* kLobbyHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    visible: true; width: 1000; height: 700
    MeetingLobbyPage { anchors.fill: parent; embedded: true }
}
)";

// The tests write the meeting into the MeetingState singleton and then load QML that reads it. No
// engine, room or session takes part, so what is on screen follows from that state alone.
class MeetingPagesViewTest : public qv::test::QmlHostTest {
protected:
    // The stored preferences are reset before the SDK starts, so it cannot pick up what an earlier
    // test stored. The configuration is the default one and names no server.
    void SetUp() override {
        qv::PreferencesStore::backend().resetForTests();
        qv::ChatSdk::initialize(qv::SdkConfiguration{});
    }
    // The singletons outlive the test, and a meeting left in the state would be on screen in the
    // next one.
    void TearDown() override {
        qv::meetings::MeetingState::instance().reset();
        qv::ChatSdk::resetForTests();
        qv::PreferencesStore::backend().resetForTests();
    }
    // Skips joining altogether: the meeting is simply current from here on, with no members added.
    // Call it before load(), so that the page comes up in the right role.
    void enter(int type, bool creator) {
        qv::meetings::MeetingInfo info;
        info.id = QStringLiteral("m1");
        info.code = QStringLiteral("123456");
        // The tags are there to show whether a title is rendered as markup or as it was typed.
        info.title = QStringLiteral("<b>产品</b>周会");
        info.type = type;
        info.isCreator = creator;
        qv::meetings::MeetingState::instance().enterMeeting(info);
    }
    // False stands for an item that does not exist as well as for one that is hidden, so a page
    // may leave a control out or merely hide it. Visibility includes the parents': an item inside
    // a hidden panel is not shown.
    bool shown(const char* name) {
        QQuickItem* it = item(QString::fromLatin1(name));
        return it && it->isVisible();
    }
    // The item must exist, since it is used without a check. Wait for the page with shown() first.
    QString text(const char* name) { return item(QString::fromLatin1(name))->property("text").toString(); }

    qv::test::TempHome home;
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
};

TEST_F(MeetingPagesViewTest, ANormalMeetingsCreatorSeesTheFullToolbarTheLockAndThePlainTitle) {
    enter(0, true);
    load(kRoomHost);
    // Only the stage is waited for. The checks after it read the page once, so they expect the
    // toolbar to be there together with the stage.
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown("meetingStage"); }, 2000));
    for (const char* name : {"meetingMicButton", "meetingCameraButton", "meetingScreenShareButton", "meetingMoreButton",
                             "meetingEndButton", "meetingLockChip"}) {
        EXPECT_TRUE(shown(name)) << name;
    }
    EXPECT_FALSE(shown("meetingAudienceStage"));
    EXPECT_EQ(text("meetingTitle"), QStringLiteral("<b>产品</b>周会"));
    // The text property reads the same whether or not the tags are interpreted. This format is
    // what makes them appear literally.
    EXPECT_EQ(item(QStringLiteral("meetingTitle"))->property("textFormat").toInt(), 0 /* Text.PlainText */);
    // The count comes from the members, of whom none was added, so it says 0 although the own tile
    // is on the stage.
    EXPECT_EQ(text("meetingSubtitle"), QStringLiteral("123456 · 👤 0 人"));
    // Alone, with the camera off: one tile, "我".
    EXPECT_EQ(item(QStringLiteral("meetingStage"))->property("tileCount").toInt(), 1);
    saveArtefact(artefacts, QStringLiteral("meeting-room-normal.png"));
}

TEST_F(MeetingPagesViewTest, AnAudienceMemberWaitsForTheHostAndOnlyLeaves) {
    enter(1, false);
    load(kRoomHost);
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown("meetingAudienceStage"); }, 2000));
    EXPECT_FALSE(shown("meetingStage"));
    for (const char* name : {"meetingMicButton", "meetingCameraButton", "meetingMoreButton", "meetingLockChip"}) {
        EXPECT_FALSE(shown(name)) << name;
    }
    EXPECT_TRUE(shown("meetingEndButton"));
    EXPECT_EQ(text("meetingSubtitle"), QStringLiteral("👁 0 在线"));
    saveArtefact(artefacts, QStringLiteral("meeting-room-audience.png"));
}

TEST_F(MeetingPagesViewTest, ALiveMeetingsCreatorSeesOnlyTheOwnPictureOnTheStage) {
    enter(1, true);
    load(kRoomHost);
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown("meetingStage"); }, 2000));
    EXPECT_FALSE(shown("meetingGrid"));
    EXPECT_TRUE(shown("meetingLocalTile"));
    saveArtefact(artefacts, QStringLiteral("meeting-room-live.png"));
}

TEST_F(MeetingPagesViewTest, TheFloatingWindowShowsTheMeetingUntilItIsReset) {
    enter(0, true);
    load(kFloatingHost);
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown("floatingMeetingBar"); }, 2000));
    EXPECT_EQ(text("floatingMeetingDuration"), QStringLiteral("📹 00:00"));
    saveArtefact(artefacts, QStringLiteral("meeting-floating.png"));
    // The window stays loaded while the meeting goes, so the bar has to follow the state's change
    // by itself.
    qv::meetings::MeetingState::instance().reset();
    EXPECT_TRUE(qv::test::waitUntil([&] { return !shown("floatingMeetingBar"); }, 2000));
}

TEST_F(MeetingPagesViewTest, TheEmbeddedLobbyHasNoBackButtonAndASixCharacterCodeField) {
    // No meeting is entered first, as the lobby is what shows without one.
    load(kLobbyHost);
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown("meetingLobbyPage"); }, 2000));
    EXPECT_FALSE(shown("meetingLobbyBack"));
    EXPECT_EQ(item(QStringLiteral("meetingCodeField"))->property("maximumLength").toInt(), 6);
    // Without a server the history stays empty and says so.
    EXPECT_TRUE(qv::test::waitUntil([&] { return shown("meetingHistoryEmpty"); }, 5000));
    saveArtefact(artefacts, QStringLiteral("meeting-lobby.png"));
}

}  // namespace
