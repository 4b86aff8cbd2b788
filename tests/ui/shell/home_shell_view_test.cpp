#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/test_support.h"
#include "ui/shell/detail_pane_controller.h"
#include "ui/shell/home_shell_hooks.h"
#include "ui/shell/shell_controller.h"

namespace qv::ui {
namespace {

// The main window's shape: the title bar over the home shell, and the
// close dialog the window service asks through.
const char* kHost = R"(
import QtQuick
import Quorvane.Shell
Window {
    id: win
    visible: true; color: "white"
    property alias shell: home
    AppTitleBar { id: bar; z: 10; width: parent.width; window: win }
    HomeShell {
        id: home
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
    }
    Component {
        id: samplePage
        Rectangle { objectName: "sampleDetailPage"; color: "#DDE7FF"
            Text { anchors.centerIn: parent; text: "detail" } }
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

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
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
        engine.loadData(kHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ShellController::instance().setWindow(window);
        resize(1200, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        ShellController::instance().windowService().setDialogHost(nullptr);
        ShellController::instance().setWindow(nullptr);
        HomeShellHooks::instance() = HomeShellHooks{};
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    void resize(int w, int h) {
        window->resize(w, h);
        test::waitUntil([&] { return window->width() == w && window->height() == h; }, 2000);
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return findItem(window->contentItem(), name); }
    bool waitFor(const QString& name, bool shown = true) {
        return test::waitUntil([&] { return (item(name) != nullptr) == shown; }, 3000);
    }
    QPoint centreOf(const QString& name) {
        QQuickItem* target = item(name);
        EXPECT_NE(target, nullptr) << name.toStdString();
        if (!target) {
            return {};
        }
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(const QString& name) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(name));
    }
    void saveArtefact(const QString& fileName) {
        test::waitUntil([] { return false; }, 150);  // canvases paint on the next frames
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') +
                                  fileName);
    }
    double width(const QString& name) {
        QQuickItem* target = item(name);
        return target ? target->width() : -1;
    }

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
    QMetaObject::invokeMethod(window, "openSample", Q_ARG(QVariant, QVariant::fromValue(list)));
    ASSERT_TRUE(waitFor(QStringLiteral("sampleDetailPage")));
    EXPECT_EQ(item(QStringLiteral("emptyDetailPane")), nullptr);
    ASSERT_NE(DetailPaneController::current(), nullptr);
    EXPECT_EQ(DetailPaneController::current()->depth(), 1);
    saveArtefact(QStringLiteral("home_shell_1200x800_detail.png"));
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
}

TEST_F(HomeShellViewTest, TheDividerDragsWithinItsLimits) {
    ASSERT_TRUE(waitFor(QStringLiteral("splitDivider")));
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
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 399);
    drag(-1000);
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 220);
    drag(+500);
    EXPECT_EQ(width(QStringLiteral("splitListPane")), 565);
}

TEST_F(HomeShellViewTest, TheCloseDialogWithRememberStoresBothKeys) {
    int quits = 0;
    ShellController::instance().windowService().setQuitHandler([&] { ++quits; });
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
    EXPECT_EQ(PreferencesStore::backend().getString(QStringLiteral("window_close_behavior")),
              QStringLiteral("exit"));
    ShellController::instance().windowService().setQuitHandler(nullptr);
}

}  // namespace
}  // namespace qv::ui
