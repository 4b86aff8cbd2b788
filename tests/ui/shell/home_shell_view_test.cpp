/*
 * Loads the home shell as QML in a window and drives it with real mouse and key events, then
 * checks what is on screen. Items are looked up by objectName among the visible ones, so a null
 * result means absent or hidden. The host's QML functions open sample pages the way a list would,
 * and C++ calls them through the meta-object system. Layout, popups and deletion finish over
 * several event loop turns, which is why steps wait for a condition before going on. Saved
 * pictures are there to be looked at and are not compared.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/net/node_service.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"
#include "support/fake_page_services.h"
#include "support/fake_program_exit.h"
#include "support/test_support.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/shell/home_shell_state.h"
#include "ui/shell/shell_controller.h"

namespace qv::ui {
namespace {

// The main window's shape: the title bar over the home shell, and the
// close dialog the window service asks through.
const char* kHomeHost = R"(
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Shell
import Quorvane.Kit
Window {
    id: win
    visible: true; color: "white"
    property alias shell: home
    DesktopTitleBar { id: bar; z: 10; width: parent.width; window: win }
    HomeShell {
        id: home
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
    }
    Component {
        id: samplePage
        Rectangle { objectName: "sampleDetailPage"; color: "#DDE7FF"
            Text { anchors.centerIn: parent; text: "detail" } }
    }
    AvatarView { objectName: "avatarNoUrl"; x: 80; y: 40; name: "  bob"; avatarUrl: "file:///etc/hosts" }
    AvatarView { objectName: "avatarBroken"; x: 130; y: 40; name: "ab"; avatarUrl: "http://127.0.0.1:9/a.png" }
    NodeUnavailableBanner { objectName: "warningHost"; y: 100; width: parent.width; z: 5 }
    PulsingRings { objectName: "rings"; x: 200; y: 200; visible: false; DefaultAvatar { isGroup: true } }
    DiceFacePainter { x: 200; y: 400; width: 48; height: 48; value: 5; visible: false }
    SignalBarsPainter { x: 260; y: 400; width: 16; height: 12; activeCount: 2; activeColor: "green"; visible: false }
    // A page as openers make them, with a sheet on the window's overlay.
    Component {
        id: sheetPage
        Rectangle {
            objectName: "sheetDetailPage"
            function openSheet() { sheet.open() }
            Popup {
                id: sheet
                parent: Overlay.overlay
                modal: true
                width: 200; height: 120
                Rectangle { objectName: "pageSheet"; anchors.fill: parent }
            }
        }
    }
    function openSheetPage(from) {
        const made = sheetPage.createObject(null)
        DetailPane.openDetailPage(from, made)
        made.openSheet()
    }
    function openSample(from) { DetailPane.openDetailPage(from, samplePage) }
    function pushSample(from) { DetailPane.pushDetailPage(from, samplePage) }
    CloseWindowDialog {
        id: closeDialog
        onFinished: function(choice, remember) { ShellController.windowService.closeDialogFinished(choice, remember) }
    }
    Connections {
        target: ShellController.windowService
        function onCloseDialogRequested() { closeDialog.open() }
    }
    Component.onCompleted: ShellController.windowService.dialogHost = closeDialog
}
)";

// Depth-first search that returns the first match. It skips an invisible item together with its
// subtree, so tabs or layouts that exist but are hidden count as missing. Walking visual children
// from the window's content item also reaches popups, as they are shown on the window's overlay.
QQuickItem* findHomeItem(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findHomeItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

class HomeShellViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        ChatSdk::initialize(SdkConfiguration{});
        engine.loadData(kHomeHost);
        // A QML error leaves no root object, so this stops before first() is called on an empty
        // list. GoogleTest then skips the test body but still runs TearDown(), which therefore
        // does not touch window.
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ShellController::instance().setWindow(window);
        resize(1200, 800);
        // An offscreen window also has to be exposed before it is rendered, which the grabs depend
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        // The QML registered its dialog with this singleton on completion. The engine, and the
        // dialog with it, is destroyed after TearDown(), so both pointers are cleared here;
        // otherwise the singleton would keep them into the next test.
        ShellController::instance().windowService().setDialogHost(nullptr);
        ShellController::instance().setWindow(nullptr);
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    // Waits until the window reports the new size, then handles the pending events so that the
    // layout has reacted before the caller looks at it.
    void resize(int w, int h) {
        window->resize(w, h);
        test::waitUntil([&] { return window->width() == w && window->height() == h; }, 2000);
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return findHomeItem(window->contentItem(), name); }
    // With shown = false it waits for the item to go away. The result is false if 3 seconds pass
    // first.
    bool waitFor(const QString& name, bool shown = true) {
        return test::waitUntil([&] { return (item(name) != nullptr) == shown; }, 3000);
    }
    // Centre of the item in scene coordinates, which are the window coordinates QTest expects. A
    // missing item is recorded as a failure and gives (0, 0), so the test carries on with a click
    // in the corner instead of dereferencing null.
    QPoint centreOf(const QString& name) {
        QQuickItem* target = item(name);
        EXPECT_NE(target, nullptr) << name.toStdString();
        if (!target) {
            return {};
        }
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(const QString& name) { QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(name)); }
    // Writes a picture of the window to the artefact directory, creating that first. The condition
    // that is never true turns waitUntil into a plain delay during which events are still handled.
    // Whether saving worked is not checked.
    void saveArtefact(const QString& fileName) {
        test::waitUntil([] { return false; }, 150);  // canvases paint on the next frames
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
    }
    // -1 is no real width, so a missing item shows up as a failed comparison and not as a crash.
    double width(const QString& name) {
        QQuickItem* target = item(name);
        return target ? target->width() : -1;
    }

    // Members are destroyed in reverse order, so the engine and its QML go while the temporary
    // home still exists. The window belongs to the engine as its root object and must not be
    // deleted here.
    test::TempHome home;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_F(HomeShellViewTest, WideWindowsShowTheRailAndTheSplitNarrowOnesTheBottomTabs) {
    ASSERT_TRUE(waitFor(QStringLiteral("desktopNavRail")));
    EXPECT_EQ(item(QStringLiteral("bottomTabBar")), nullptr);
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 339);  // round((1200 - 70) x 0.3)
    EXPECT_NE(item(QStringLiteral("emptyDetailPane")), nullptr);
    EXPECT_NE(item(QStringLiteral("tabPage0")), nullptr);
    EXPECT_NE(item(QStringLiteral("railTabBar0")), nullptr);
    saveArtefact(QStringLiteral("home_shell_1200x800.png"));

    // A conversation opened from the list replaces the pane; Escape goes back.
    QQuickItem* list = item(QStringLiteral("tabPage0"));
    // The list item is passed as the place the request comes from. The host hands over a Component
    // here, not a finished page, so the pane has to create the item itself.
    QMetaObject::invokeMethod(window, "openSample", Q_ARG(QVariant, QVariant::fromValue(list)));
    ASSERT_TRUE(waitFor(QStringLiteral("sampleDetailPage")));
    EXPECT_EQ(item(QStringLiteral("emptyDetailPane")), nullptr);
    ASSERT_NE(DetailPaneController::current(), nullptr);
    EXPECT_EQ(DetailPaneController::current()->depth(), 1);
    saveArtefact(QStringLiteral("home_shell_1200x800_detail.png"));
    // Key events go to the focused item and then up through its parents. Focus inside the list
    // puts the layout on that path, so it gets to see Escape.
    list->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor(QStringLiteral("sampleDetailPage"), false));
    EXPECT_NE(item(QStringLiteral("emptyDetailPane")), nullptr);

    // Another tab empties the pane and shows its page in the list.
    QMetaObject::invokeMethod(window, "pushSample", Q_ARG(QVariant, QVariant::fromValue(list)));
    ASSERT_TRUE(waitFor(QStringLiteral("sampleDetailPage")));
    click(QStringLiteral("railTab1"));
    ASSERT_TRUE(waitFor(QStringLiteral("tabPage1")));
    EXPECT_EQ(item(QStringLiteral("tabPage0")), nullptr);
    EXPECT_EQ(item(QStringLiteral("sampleDetailPage")), nullptr);

    resize(500, 800);
    ASSERT_TRUE(waitFor(QStringLiteral("bottomTabBar")));
    EXPECT_EQ(item(QStringLiteral("desktopNavRail")), nullptr);
    // The pane went with the wide layout.
    test::waitUntil(
        [] {
            // Deferred deletions are sent by hand because the test body runs without an event loop
            // of its own, and processing events there may leave them queued. The old layout would
            // then live on and keep the current pane set.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return DetailPaneController::current() == nullptr;
        },
        2000);
    EXPECT_EQ(DetailPaneController::current(), nullptr);
    EXPECT_NE(item(QStringLiteral("tabPage0")), nullptr);  // the narrow layout keeps its own tab
    saveArtefact(QStringLiteral("home_shell_500x800.png"));
    click(QStringLiteral("bottomTab2"));
    ASSERT_TRUE(waitFor(QStringLiteral("tabPage2")));

    // Wide again: a new layout, back at tab 0 with the initial fraction.
    resize(1200, 800);
    ASSERT_TRUE(waitFor(QStringLiteral("desktopNavRail")));
    EXPECT_NE(item(QStringLiteral("railTabBar0")), nullptr);
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 339);

    // Tablet widths use the same layout; crossing keeps the fraction (0.3 of
    // 630 is below the tablet minimum of 200).
    QQuickItem* rail = item(QStringLiteral("desktopNavRail"));
    resize(700, 800);
    // The same pointer shows that going from desktop to tablet width did not rebuild the layout.
    // The width confirms it: the kept 0.3 gives 189, raised to 200, while a fresh tablet state
    // would start from 0.35 and give about 220.
    EXPECT_EQ(item(QStringLiteral("desktopNavRail")), rail);
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 200);
}

// A page an opener made and handed to the pane goes when it leaves the
// pane, and so does the sheet it held open: left to the garbage collector,
// the sheet stayed over the window and took the next click.
TEST_F(HomeShellViewTest, APageLeavingThePaneTakesItsOpenSheetWithIt) {
    ASSERT_TRUE(waitFor(QStringLiteral("tabPage0")));
    QQuickItem* list = item(QStringLiteral("tabPage0"));
    // Polls until the named item is no longer found, sending deferred deletions on the way. As
    // hidden items are not found either, this alone does not prove that an item was destroyed.
    const auto gone = [&](const QString& name) {
        return test::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return item(name) == nullptr;
            },
            3000);
    };
    QMetaObject::invokeMethod(window, "openSheetPage", Q_ARG(QVariant, QVariant::fromValue(list)));
    ASSERT_TRUE(waitFor(QStringLiteral("pageSheet")));
    // QPointer becomes null when its object is deleted, so the check after Escape can tell a
    // destroyed page from one that was merely hidden.
    QPointer<QQuickItem> page = item(QStringLiteral("sheetDetailPage"));
    ASSERT_FALSE(page.isNull());
    list->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(gone(QStringLiteral("pageSheet")));
    EXPECT_TRUE(page.isNull());

    // Replaced by another page, and cleared by another tab, alike.
    QMetaObject::invokeMethod(window, "openSheetPage", Q_ARG(QVariant, QVariant::fromValue(list)));
    ASSERT_TRUE(waitFor(QStringLiteral("pageSheet")));
    // Opening replaces the pane's pages, so the page that owns the sheet leaves without a pop. Its
    // sheet has to go although another page is now shown.
    QMetaObject::invokeMethod(window, "openSample", Q_ARG(QVariant, QVariant::fromValue(list)));
    ASSERT_TRUE(waitFor(QStringLiteral("sampleDetailPage")));
    EXPECT_TRUE(gone(QStringLiteral("pageSheet")));
    QMetaObject::invokeMethod(window, "openSheetPage", Q_ARG(QVariant, QVariant::fromValue(list)));
    ASSERT_TRUE(waitFor(QStringLiteral("pageSheet")));
    DetailPaneController::current()->clear();
    EXPECT_TRUE(gone(QStringLiteral("pageSheet")));
}

TEST_F(HomeShellViewTest, TheDividerDragsWithinItsLimits) {
    ASSERT_TRUE(waitFor(QStringLiteral("splitDivider")));
    // Drags the divider by dx in four moves, since a press and release alone would give the
    // handler no path to follow. The start is looked up anew each time because the previous drag
    // moved the divider. For dx = 60 the moves are 15, 30, 45 and 60.
    auto drag = [&](int dx) {
        const QPoint start = centreOf(QStringLiteral("splitDivider"));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(window, start + QPoint(dx * step / 4, 0));
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
        QCoreApplication::processEvents();
    };
    drag(+60);
    // The undragged list is 339 wide, and 339 + 60 = 399 lies between the limits of 220 and 565.
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 399);
    drag(-1000);
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 220);
    // Starts from the clamped 220. 220 + 500 = 720 is more than half of the available 1130, so the
    // list stops at 565.
    drag(+500);
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 565);
}

TEST_F(HomeShellViewTest, TheCloseDialogWithRememberStoresBothKeys) {
    // Takes the place of the real program exit, so choosing to exit is counted and the test
    // process goes on. The reference stays valid because exit holds the fake until the test ends.
    const auto exit = std::make_shared<test::FakeProgramExit>();
    const int& quits = exit->quits;
    ShellController::instance().windowService().attach(exit);
    ShellController::instance().setNavigator(window->contentItem());  // a root view is up
    // The close request is turned into a question: the window service emits closeDialogRequested,
    // the host opens the dialog, and the dialog's answer goes back through closeDialogFinished().
    // Until then the window has to stay visible.
    window->close();
    ASSERT_TRUE(waitFor(QStringLiteral("closeDialogTitle")));
    EXPECT_TRUE(window->isVisible());
    test::waitUntil([] { return false; }, 300);  // the popup's entrance
    saveArtefact(QStringLiteral("close_window_dialog.png"));
    click(QStringLiteral("closeDialogRemember"));
    click(QStringLiteral("closeDialogExit"));
    test::waitUntil([&] { return quits == 1; }, 2000);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(PreferencesStore::backend().getBool(QStringLiteral("window_close_remember")), true);
    EXPECT_EQ(PreferencesStore::backend().getString(QStringLiteral("window_close_behavior")), QStringLiteral("exit"));
    // The window service and the controller outlive this test, so the fake exit and the window's
    // content item are taken out again.
    ShellController::instance().windowService().attach(std::make_shared<NoProgramExit>());
    ShellController::instance().setNavigator(nullptr);
}

TEST_F(HomeShellViewTest, TheRailShowsItsBadgesAndItsAccountMenuAsksBeforeLoggingOut) {
    auto badges = std::make_shared<test::FakeHomeBadgeSources>();
    auto switcher = std::make_shared<test::FakeAccountSwitcher>();
    // The shell was already built in SetUp(), so these services take effect because they are
    // looked up when needed and not captured at construction.
    PageServices& services = PageServices::installOn(&engine);
    services.homeBadges = badges;
    services.accountSwitcher = switcher;
    ASSERT_TRUE(waitFor(QStringLiteral("desktopNavRail")));

    const struct {
        int requests;
        const char* text;
    } counts[] = {{100, "99+"}, {99, "99"}};
    for (const auto& c : counts) {
        badges->friendAnswer = {{QStringLiteral("success"), true},
                                {QStringLiteral("data"), QVariantList(c.requests, 1)}};
        // The shell in the QML host listens to the shared socket client, so the event is sent on
        // that instance. The length of the list is what counts; its entries are placeholders.
        Q_EMIT WsClient::instance().friendEvent({});
        ASSERT_TRUE(test::waitUntil(
            [&] {
                QQuickItem* badge = item(QStringLiteral("railTabCountText1"));
                return badge && badge->property("text").toString() == QString::fromUtf8(c.text);
            },
            2000))
            << c.text;
    }
    saveArtefact(QStringLiteral("home_shell_rail_badges.png"));
    // The narrow bar shows the same count as a dot.
    resize(500, 800);
    ASSERT_TRUE(waitFor(QStringLiteral("bottomTabDot1")));
    EXPECT_EQ(item(QStringLiteral("bottomTabCount1")), nullptr);
    resize(1200, 800);
    ASSERT_TRUE(waitFor(QStringLiteral("desktopNavRail")));

    click(QStringLiteral("railNewInstance"));
    EXPECT_EQ(switcher->launches, 1);

    click(QStringLiteral("railAvatar"));
    ASSERT_TRUE(waitFor(QStringLiteral("accountMenuLogout")));
    // Lets the menu's entrance finish, so that the click lands where the entry finally is. The
    // same pause is used for the confirmation dialog.
    test::waitUntil([] { return false; }, 250);
    saveArtefact(QStringLiteral("home_shell_account_menu.png"));
    click(QStringLiteral("accountMenuLogout"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmLogoutTitle")));
    EXPECT_EQ(switcher->logouts, 0);
    test::waitUntil([] { return false; }, 250);
    click(QStringLiteral("confirmLogoutCancel"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmLogoutTitle"), false));
    EXPECT_EQ(switcher->logouts, 0);

    click(QStringLiteral("railAvatar"));
    ASSERT_TRUE(waitFor(QStringLiteral("accountMenuLogout")));
    test::waitUntil([] { return false; }, 250);
    click(QStringLiteral("accountMenuLogout"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmLogoutConfirm")));
    test::waitUntil([] { return false; }, 250);
    click(QStringLiteral("confirmLogoutConfirm"));
    test::waitUntil([&] { return switcher->logouts == 1; }, 2000);
    EXPECT_EQ(switcher->logouts, 1);

    click(QStringLiteral("railAvatar"));
    ASSERT_TRUE(waitFor(QStringLiteral("accountMenuSwitch")));
    test::waitUntil([] { return false; }, 250);
    click(QStringLiteral("accountMenuSwitch"));  // at once, without asking
    // Switching accounts goes through the same logout call, so the counter moves from 1 to 2
    // without a confirmation.
    test::waitUntil([&] { return switcher->logouts == 2; }, 2000);
    EXPECT_EQ(switcher->logouts, 2);
    EXPECT_EQ(item(QStringLiteral("confirmLogoutTitle")), nullptr);
}

TEST_F(HomeShellViewTest, AvatarsFallBackToInitialsAndTheWarningStripFollowsTheNodeStatus) {
    ASSERT_TRUE(waitFor(QStringLiteral("avatarNoUrl")));
    QQuickItem* plain = item(QStringLiteral("avatarNoUrl"));
    // The search starts at this avatar and not at the window, because other avatars on screen
    // contain items with the same names.
    EXPECT_NE(findHomeItem(plain, QStringLiteral("avatarInitials")), nullptr);
    EXPECT_EQ(findHomeItem(plain, QStringLiteral("networkAvatarImage")), nullptr);  // nothing requested
    EXPECT_EQ(findHomeItem(plain, QStringLiteral("avatarInitialText"))->property("text").toString(),
              QStringLiteral("B"));
    // A picture that fails to load: the initials replace the grey placeholder.
    QQuickItem* broken = item(QStringLiteral("avatarBroken"));
    // This address is on the local machine, so the avatar rules let it through and a load is
    // attempted. The initials appear once that has failed, whereas the file: address above was
    // refused before a request.
    ASSERT_TRUE(
        test::waitUntil([&] { return findHomeItem(broken, QStringLiteral("avatarInitials")) != nullptr; }, 3000));
    EXPECT_EQ(findHomeItem(broken, QStringLiteral("networkAvatarPlaceholder")), nullptr);

    EXPECT_EQ(item(QStringLiteral("nodeWarningStrip")), nullptr);
    // Emitted on the shared service, which the banner in the host follows. The strip appears for
    // unavailable and goes again once connected arrives.
    Q_EMIT NodeService::instance().statusChanged(NodeService::Status::unavailable);
    ASSERT_TRUE(waitFor(QStringLiteral("nodeWarningText")));
    EXPECT_EQ(item(QStringLiteral("nodeWarningText"))->property("text").toString(),
              QStringLiteral("无可用网络节点，点击进入网络设置"));
    saveArtefact(QStringLiteral("avatars_and_node_warning.png"));
    Q_EMIT NodeService::instance().statusChanged(NodeService::Status::connected);
    ASSERT_TRUE(waitFor(QStringLiteral("nodeWarningText"), false));
}

TEST_F(HomeShellViewTest, TheTitleBarMaximisesAndRestoresOnADoubleClickAndItsButton) {
    ASSERT_TRUE(waitFor(QStringLiteral("titleBarDragArea")));
    // The same gesture maximises or restores depending on the current state. The tests therefore
    // wait for the visibility to change before repeating it; a second double click sent too early
    // could act on the old state.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 16));
    ASSERT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Maximized; }, 2000));
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 16));
    ASSERT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Windowed; }, 2000));
    click(QStringLiteral("titleBarMaximize"));
    ASSERT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Maximized; }, 2000));
    // click() looks the button up again, which matters because maximising changes the window's
    // width and can move the button.
    click(QStringLiteral("titleBarMaximize"));
    ASSERT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Windowed; }, 2000));
}

}  // namespace
}  // namespace qv::ui
