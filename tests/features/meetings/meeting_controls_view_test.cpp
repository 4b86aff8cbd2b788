// The host controls on screen (no engine): a narrow window's long press on
// a member's tile opens the sheet, titled with his name, with the host's
// mute for the creator only; the member's link-mic panel by status, and the
// host's panel with nothing waiting.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/meetings/link_mic_controller.h"
#include "features/meetings/meeting_event_feed.h"
#include "features/meetings/meeting_state.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"

namespace {

// Shows the meeting tile and the link-mic popup in real QML windows with no RTC engine behind
// them. The tests set the shared meeting state, load a small host window and look items up by
// object name; invitations come in through the shared event feed, as the popup follows the
// controller's status. Meeting state, controller and feed are single instances for the process, so
// the meeting is set before a load and what it left is reset afterwards.
const char* kNarrowTileHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    visible: true; width: 420; height: 700; color: "black"
    RemoteParticipantTile { width: 300; height: 300; userId: "ab12cd34ef"; name: "ab12cd34ef"; displayName: "用户34ef" }
}
)";

// The popup opens itself once loaded, as this window has no button for it.
const char* kLinkMicHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    visible: true; width: 1000; height: 700; color: "black"
    LinkMicPopup { id: popup; Component.onCompleted: open() }
}
)";

class MeetingControlsViewTest : public qv::test::QmlHostTest {
protected:
    void SetUp() override {
        qv::PreferencesStore::backend().resetForTests();
        qv::ChatSdk::initialize(qv::SdkConfiguration{});
    }
    void TearDown() override {
        // A status or meeting left in these instances would show up in the next test's panel.
        qv::meetings::LinkMicController::instance().reset();
        qv::meetings::MeetingState::instance().reset();
        qv::ChatSdk::resetForTests();
        qv::PreferencesStore::backend().resetForTests();
    }
    // Sets the meeting state alone, with no session or room; type and creator are the two values
    // the tests vary.
    void enter(int type, bool creator) {
        qv::meetings::MeetingInfo info;
        info.id = QStringLiteral("m1");
        info.title = QStringLiteral("发布会");
        info.type = type;
        info.isCreator = creator;
        qv::meetings::MeetingState::instance().enterMeeting(info);
    }
    // An item that doesn't exist counts as not shown, so a negative check passes for a missing
    // item as well as a hidden one.
    bool shown(const QString& name) {
        QQuickItem* it = item(name);
        return it && it->isVisible();
    }
    QStringList sheetLabels() {
        QStringList labels;
        // Asks for the names in a fixed order, so the result can be compared with the expected
        // list directly.
        for (const char* name : {"meetingTileHostMute", "meetingTileSilence"}) {
            if (shown(QString::fromLatin1(name))) labels << QString::fromLatin1(name);
        }
        return labels;
    }

    qv::test::TempHome home;
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
};

TEST_F(MeetingControlsViewTest, ALongPressOnANarrowWindowOpensTheSheetWithWhatTheUserMayDo) {
    struct Case {
        bool creator;
        QStringList actions;
    };
    for (const Case& c :
         {Case{true, {"meetingTileHostMute", "meetingTileSilence"}}, Case{false, {"meetingTileSilence"}}}) {
        SCOPED_TRACE(c.creator);
        enter(0, c.creator);
        load(kNarrowTileHost);
        QQuickItem* tile = item(QStringLiteral("meetingRemoteTile_ab12cd34ef"));
        ASSERT_NE(tile, nullptr);
        // The mouse functions take window coordinates, so the tile's middle is mapped through the
        // scene.
        const QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        // The button stays down until the sheet appears, since a release would end the long press.
        // EXPECT lets the release below run even when the sheet never comes.
        EXPECT_TRUE(qv::test::waitUntil([&] { return shown(QStringLiteral("meetingTileSheet_ab12cd34ef")); }, 3000));
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
        // No hover veil on a narrow window.
        EXPECT_FALSE(shown(QStringLiteral("meetingTileControls_ab12cd34ef")));
        EXPECT_EQ(sheetLabels(), c.actions);
        if (c.creator) saveArtefact(artefacts, QStringLiteral("meeting-tile-sheet.png"));
        engine.clearComponentCache();
        // The old window has to go, or the next lookup could find its tile under the same name.
        // rootObjects returns the list by value, so deleting while walking it is fine.
        for (QObject* root : engine.rootObjects()) delete root;
        qv::meetings::MeetingState::instance().reset();
    }
}

TEST_F(MeetingControlsViewTest, TheMembersPanelFollowsHisStatusAndTheHostsSaysWhenNothingWaits) {
    enter(1, false);
    load(kLinkMicHost);
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown(QStringLiteral("linkMicParticipantPanel")); }, 2000));
    EXPECT_TRUE(shown(QStringLiteral("linkMicRequestButton")));
    // An invitation whose sender had no name: the empty name, not "主播".
    qv::meetings::MeetingEventFeed::instance().deliver(
        {{"type", "link_mic"}, {"data", QVariantMap{{"action", "invite"}, {"meetingId", "m1"}, {"userId", "u1"}}}});
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown(QStringLiteral("linkMicInviteLine")); }, 2000));
    EXPECT_EQ(text(QStringLiteral("linkMicInviteLine")), QStringLiteral(" 邀请你连麦"));
    EXPECT_TRUE(shown(QStringLiteral("linkMicAcceptButton")));
    EXPECT_TRUE(shown(QStringLiteral("linkMicDeclineButton")));
    EXPECT_FALSE(shown(QStringLiteral("linkMicRequestButton")));
    saveArtefact(artefacts, QStringLiteral("meeting-link-mic-invited.png"));
    // Declining brings the status back to none, which shows as the request button's return.
    click(item(QStringLiteral("linkMicDeclineButton")));
    EXPECT_TRUE(qv::test::waitUntil([&] { return shown(QStringLiteral("linkMicRequestButton")); }, 2000));
    // Removes the member's window before the same host is loaded again for the creator, whose
    // panel must come from the new meeting state.
    for (QObject* root : engine.rootObjects()) delete root;

    qv::meetings::MeetingState::instance().reset();
    enter(1, true);
    load(kLinkMicHost);
    ASSERT_TRUE(qv::test::waitUntil([&] { return shown(QStringLiteral("linkMicHostPanel")); }, 2000));
    EXPECT_TRUE(shown(QStringLiteral("linkMicNoRequests")));
}

}  // namespace
