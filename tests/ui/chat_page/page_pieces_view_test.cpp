/*
 * Loads the group announcement banner, the meeting chat sheet and the file drop overlay into one
 * real QML window and drives them from C++. Every test gets a newly loaded window, feeds it
 * through window properties, clicks or a ChatInputState, and finds the pieces by name. A lookup
 * that gives null is how the tests see that a piece is not shown.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/qml_host_fixture.h"
#include "support/test_support.h"
#include "ui/composer/chat_input_state.h"

namespace qv::ui {
namespace {

// The chat page's own small pieces in one window, fed through the window's
// properties as the page (or, for the chat sheet, the meeting room) feeds them.
const char* kPagePiecesHost = R"(
import QtQuick
import Quorvane.ChatPage
import Quorvane.Composer
Window {
    id: win
    width: 480; height: 1500; visible: true; color: "#FAFBFD"

    property bool announcementShown: true
    property ChatInputState inputState

    GroupAnnouncementBanner {
        width: parent.width; shown: win.announcementShown; text: "本周五下午三点开会，请准时参加"
        onCloseRequested: win.announcementShown = false
    }
    MeetingChatSheet {
        anchors.bottom: parent.bottom
        width: parent.width
        meetingId: "m1"
        chatPanel: Component { Rectangle { property string meetingId; objectName: "panel_" + meetingId; color: "#EEF2FF" } }
    }
    FileDropOverlay { anchors.fill: parent; inputState: win.inputState }
}
)";

class PagePiecesViewTest : public qv::test::QmlHostTest {
protected:
    void SetUp() override { load(kPagePiecesHost); }
};

TEST_F(PagePiecesViewTest, TheMeetingSheetKeepsItsShareOfTheWindowAndTheBannerClosesAtOnce) {
    QQuickItem* sheet = item("meetingChatSheet");
    ASSERT_NE(sheet, nullptr);
    // The sheet takes 55 percent of the window height: 825 of 1500 here, then 550 of 1000 after
    // the resize.
    EXPECT_DOUBLE_EQ(sheet->height(), 1500 * 0.55);
    EXPECT_NE(item("panel_m1"), nullptr);
    window->resize(480, 1000);
    ASSERT_TRUE(qv::test::waitUntil([&] { return sheet->height() == 550; }));

    // Closing the banner hides it at once; nothing else happens.
    QQuickItem* banner = item("groupAnnouncementBanner");
    // The pointer is taken before the click, because afterwards the lookup by name gives null and
    // the height could no longer be read.
    ASSERT_NE(banner, nullptr);
    QSignalSpy opened(banner, SIGNAL(openRequested()));
    QSignalSpy closed(banner, SIGNAL(closeRequested()));
    click(item("announcementClose"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(item("groupAnnouncementBanner"), nullptr);
    EXPECT_EQ(banner->height(), 0);
}

TEST_F(PagePiecesViewTest, TheDropOverlayShowsWhileFilesAreDraggedOver) {
    ChatInputState state;
    set("inputState", QVariant::fromValue(&state));
    EXPECT_EQ(item("fileDropOverlay"), nullptr);
    state.dragEntered();
    // Pending events run before each lookup, so that the view has followed the changed drag state.
    QCoreApplication::processEvents();
    ASSERT_NE(item("fileDropOverlay"), nullptr);
    EXPECT_EQ(text("fileDropText"), QStringLiteral("松开以发送文件"));
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), QStringLiteral("chat_small_views.png"));
    // An empty drop is enough to end the drag and take the overlay away.
    state.filesDropped({});
    QCoreApplication::processEvents();
    EXPECT_EQ(item("fileDropOverlay"), nullptr);
}

}  // namespace
}  // namespace qv::ui
