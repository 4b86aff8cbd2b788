/*
 * Loads a window holding a menu, a tab bar, a combo box and a dialog, and compares what is drawn
 * with the theme's tokens, once in light and once in dark. SetUp fixes the theme before loading
 * the window; a test then opens the popup it needs, finds the parts by object name, grabs the
 * window and checks single pixels or properties. The popup has to be fully open before the grab,
 * or the pixels would come from its opening. The theme is one shared instance, so TearDown puts it
 * back to following the system.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/test_support.h"
#include "ui/kit/app_theme.h"

namespace qv::ui {
namespace {

// The kit's menu and dialog over a grey window that no token has, so that
// a pixel of the theme's colour can only come from the control.
const char* kControlsHost = R"(
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
Window {
    width: 480; height: 400; visible: true; color: "#808080"
    AppMenu {
        objectName: "menu"
        x: 20; y: 20
        AppMenuItem { objectName: "menuFirst"; text: "置顶" }
        AppMenuItem { text: "删除"; destructive: true }
    }
    AppTabBar {
        objectName: "tabs"
        x: 200; y: 20; width: 260
        AppTabButton { objectName: "tabFirst"; text: "待处理" }
        AppTabButton { objectName: "tabSecond"; text: "全部记录" }
    }
    AppComboBox {
        objectName: "combo"
        x: 200; y: 80; width: 140
        model: ["不限制", "成员拉人", "仅管理员"]
    }
    AppDialog {
        objectName: "dialog"
        x: 100; y: 120; width: 280
        modal: true
        title: "删除对话"
        Label { text: "删除后将清空聊天记录。" }
    }
}
)";

// Depth-first search of the visual tree, giving the first match or null. The parts of an open
// popup are found from the window's contentItem as well, because the overlay that shows them hangs
// below it.
QQuickItem* findControl(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findControl(child, name)) return found;
    }
    return nullptr;
}

class AppControlsViewTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Set before the QML is loaded, so the controls are created in the theme under test.
        AppTheme::instance().setDarkOverride(GetParam());
        engine.loadData(kControlsHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        // Grabs need a window that is on screen. A failed assertion in SetUp skips the test body,
        // but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override { AppTheme::instance().followSystem(); }

    // Opens the popup and waits until it has finished opening.
    void open(const char* name) {
        // A popup is a QObject and not a QQuickItem, so it is looked up among the window's object
        // children and not with findControl.
        QObject* popup = window->findChild<QObject*>(QString::fromLatin1(name));
        ASSERT_NE(popup, nullptr) << name;
        QMetaObject::invokeMethod(popup, "open");
        // The property turns true after the enter transition has ended; a grab before that could
        // catch a half-faded popup. The assertion leaves only this helper, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_TRUE(qv::test::waitUntil([&] { return popup->property("opened").toBool(); }, 3000)) << name;
    }
    QObject* popup(const char* name) { return window->findChild<QObject*>(QString::fromLatin1(name)); }
    // The colour of the grabbed window at a point of the item.
    static QColor at(const QImage& shot, QQuickItem* item, QPointF point) {
        // Scene coordinates serve directly as pixel indexes, which holds at a device pixel ratio
        // of 1. Halves round up: with the item's left edge at 20, the point 2.5 maps to 22.5 and
        // reads column 23.
        const QPoint p = item->mapToScene(point).toPoint();
        return shot.pixelColor(p).toRgb();
    }
    QImage grab(const QString& fileName) {
        const QImage shot = window->grabWindow();
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        shot.save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
        return shot;
    }
    // Goes into the names of the saved grabs, so app_menu_dark.png does not overwrite
    // app_menu_light.png.
    QString theme() const { return GetParam() ? QStringLiteral("dark") : QStringLiteral("light"); }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_P(AppControlsViewTest, TheMenuIsACardOfTheThemeWithRoundedCornersAndTheCurrentEntryOnTheInputFill) {
    const AppTheme& t = AppTheme::instance();
    ASSERT_NO_FATAL_FAILURE(open("menu"));
    // Makes the first entry current without pointer or keys; the check of highlighted below
    // confirms it before the grab.
    popup("menu")->setProperty("currentIndex", 0);
    QQuickItem* background = findControl(window->contentItem(), QStringLiteral("appMenuBackground"));
    QQuickItem* first = findControl(window->contentItem(), QStringLiteral("menuFirst"));
    ASSERT_TRUE(background && first);
    ASSERT_TRUE(first->property("highlighted").toBool());
    const QImage shot = grab(QStringLiteral("app_menu_%1.png").arg(theme()));

    // Inside the border, beside the entries: the card colour.
    EXPECT_EQ(at(shot, background, {2.5, background->height() / 2}), t.card());
    // The rounded corner leaves the window's grey.
    EXPECT_EQ(at(shot, background, {0.5, 0.5}), QColor(0x80, 0x80, 0x80));
    // The current entry, left of its text.
    EXPECT_EQ(at(shot, first, {4, first->height() / 2}), t.inputFill());
    // Read as a property, since the edges of drawn letters blend with the fill and a single pixel
    // would not give the exact colour.
    EXPECT_EQ(first->property("textColor").value<QColor>(), t.titleText());
}

TEST_P(AppControlsViewTest, TheDialogIsACardOfTheThemeWithRoundedCornersOverTheDimmedWindow) {
    const AppTheme& t = AppTheme::instance();
    ASSERT_NO_FATAL_FAILURE(open("dialog"));
    QQuickItem* background = findControl(window->contentItem(), QStringLiteral("appDialogBackground"));
    QQuickItem* title = findControl(window->contentItem(), QStringLiteral("appDialogTitle"));
    ASSERT_TRUE(background && title);
    const QImage shot = grab(QStringLiteral("app_dialog_%1.png").arg(theme()));

    EXPECT_EQ(at(shot, background, {4, background->height() / 2}), t.card());
    // The corner shows the dimmed window, not plain #808080, so the check is just that the card
    // does not reach into it.
    EXPECT_NE(at(shot, background, {0.5, 0.5}), t.card());
    // The window behind a modal dialog is dimmed.
    const QColor behind = shot.pixelColor(5, 5);
    // The point (5, 5) lies outside the dialog, which starts at (100, 120). The bare grey has a
    // lightness of exactly 0x80, so a lower value proves the dimming.
    EXPECT_LT(behind.lightness(), 0x80) << behind.name().toStdString();
    // The title sits above the content, in the title colour.
    EXPECT_TRUE(title->isVisible());
    EXPECT_GT(title->height(), 0);
    EXPECT_EQ(title->property("color").value<QColor>(), t.titleText());
}

TEST_P(AppControlsViewTest, TheTabsAndTheComboBoxTakeTheThemesColoursAndTheComboListIsACard) {
    const AppTheme& t = AppTheme::instance();
    QQuickItem* tabs = findControl(window->contentItem(), QStringLiteral("appTabBarBackground"));
    QQuickItem* first = findControl(window->contentItem(), QStringLiteral("tabFirst"));
    QQuickItem* second = findControl(window->contentItem(), QStringLiteral("tabSecond"));
    QQuickItem* combo = findControl(window->contentItem(), QStringLiteral("appComboBoxBackground"));
    ASSERT_TRUE(tabs && first && second && combo);
    QImage shot = grab(QStringLiteral("app_tabs_combo_%1.png").arg(theme()));

    EXPECT_EQ(at(shot, tabs, {2, 2}), t.card());
    // The last pixel row of the bar is its dividing line; the rest of the background is the card
    // colour.
    EXPECT_EQ(at(shot, tabs, {2, tabs->height() - 1}), t.divider());
    // The current tab in the accent, the other in the tab colour.
    EXPECT_EQ(findControl(first, QStringLiteral("appTabButtonText"))->property("color").value<QColor>(), t.accent());
    EXPECT_EQ(findControl(second, QStringLiteral("appTabButtonText"))->property("color").value<QColor>(), t.tabLabel());
    // Two pixels below the top edge, clear of the text in the middle of the box.
    EXPECT_EQ(at(shot, combo, {combo->width() / 2, 2}), t.inputFill());
    EXPECT_NE(at(shot, combo, {0.5, 0.5}), t.inputFill());

    // Its list opens below it on the card colour.
    QObject* list = popup("combo")->property("popup").value<QObject*>();
    // The list belongs to the combo box and is reached through its popup property, so open() with
    // an object name cannot be used for it.
    ASSERT_NE(list, nullptr);
    QMetaObject::invokeMethod(list, "open");
    ASSERT_TRUE(qv::test::waitUntil([&] { return list->property("opened").toBool(); }, 3000));
    auto* listBackground = list->property("background").value<QQuickItem*>();
    ASSERT_NE(listBackground, nullptr);
    // Grabbed anew, because the first shot was taken with the list closed.
    shot = grab(QStringLiteral("app_combo_open_%1.png").arg(theme()));
    EXPECT_EQ(at(shot, listBackground, {2.5, listBackground->height() / 2}), t.card());
}

// Bool() gives false and then true, which the name generator turns into Light and Dark.
INSTANTIATE_TEST_SUITE_P(Themes, AppControlsViewTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qv::ui
