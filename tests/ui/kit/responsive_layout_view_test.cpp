/*
 * Checks which layout ResponsiveLayoutBuilder loads as the window is made narrower and wider. The
 * fixture loads a QML window with three such switches, and the tests resize it, wait until the new
 * width has arrived, and read the object name of the loaded item. All the switches are 10 wide, so
 * a correct choice has to come from the window's width and not from their own.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/qstring_printer.h"
#include "support/test_support.h"

namespace qv::ui {
namespace {

// Two layout switches in one window: "full" has all three layouts, "noTablet"
// only a mobile and a desktop one. Each built layout names itself.
const char* kResponsiveHost = R"(
import QtQuick
import Quorvane.Kit
Window {
    width: 1000; height: 500; visible: true
    Component { id: mobile; Item { objectName: "mobile" } }
    Component { id: tablet; Item { objectName: "tablet" } }
    Component { id: desktop; Item { objectName: "desktop" } }
    ResponsiveLayoutBuilder {
        objectName: "full"
        width: 10; height: 10
        mobileBuilder: mobile; tabletBuilder: tablet; desktopBuilder: desktop
    }
    ResponsiveLayoutBuilder {
        objectName: "noTablet"
        width: 10; height: 10
        mobileBuilder: mobile; desktopBuilder: desktop
    }
    // Tablet and desktop share one layout.
    ResponsiveLayoutBuilder {
        objectName: "shared"
        width: 10; height: 10
        mobileBuilder: mobile; tabletBuilder: desktop; desktopBuilder: desktop
    }
}
)";

class ResponsiveLayoutViewTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use window
    // without checking it.
    void SetUp() override {
        engine.loadData(kResponsiveHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Reads the loaded item through the switch's "item" property; null when the switch is not
    // found or has nothing loaded.
    QQuickItem* built(const char* builder) const {
        QObject* loader = window->findChild<QObject*>(QString::fromLatin1(builder));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    // Resizes the window and waits until the builders have seen the width
    // (the window reports its new size before it tells the items).
    bool resize(int width) {
        window->setWidth(width);
        return test::waitUntil(
            [&] {
                return window->findChild<QObject*>(QStringLiteral("full"))->property("decidingWidth").toDouble() ==
                       width;
            },
            2000);
    }
    QString shown(const char* builder) const {
        QQuickItem* item = built(builder);
        // "none" matches no layout name, so a missing item shows up as a readable mismatch instead
        // of a null dereference.
        return item ? item->objectName() : QStringLiteral("none");
    }

    QQmlApplicationEngine engine;
    // Belongs to the engine, which destroys its root objects with itself; do not delete it here.
    QQuickWindow* window = nullptr;
};

// The borders belong to the wider layout: 900 is desktop and 899 tablet, 600 is tablet and 599
// mobile. Without a tablet layout, 600 to 899 falls back to desktop.
TEST_F(ResponsiveLayoutViewTest, PicksTheLayoutByTheWindowWidthOnEveryResize) {
    struct Case {
        int width;
        const char* full;
        const char* noTablet;
    };
    // Wide to narrow and back, across both borders.
    const Case cases[] = {
        {1000, "desktop", "desktop"}, {900, "desktop", "desktop"}, {899, "tablet", "desktop"},
        {600, "tablet", "desktop"},   {599, "mobile", "mobile"},   {320, "mobile", "mobile"},
        {600, "tablet", "desktop"},   {900, "desktop", "desktop"},
    };
    // The same window goes through the cases in order, so each result also depends on leaving the
    // layout before it. A failed resize stops the test, as later reads could show an old layout.
    for (const Case& c : cases) {
        ASSERT_TRUE(resize(c.width)) << c.width;
        EXPECT_EQ(shown("full"), QString::fromLatin1(c.full)) << c.width;
        EXPECT_EQ(shown("noTablet"), QString::fromLatin1(c.noTablet)) << c.width;
    }
}

TEST_F(ResponsiveLayoutViewTest, OneLayoutForTabletAndDesktopIsNotBuiltAgainAcross900) {
    ASSERT_TRUE(resize(1000));
    // QPointer turns null if the item is destroyed. A raw pointer could still compare equal if a
    // rebuilt item got the same address.
    QPointer<QQuickItem> first = built("shared");
    ASSERT_TRUE(first);
    ASSERT_TRUE(resize(700));
    EXPECT_EQ(built("shared"), first.data());
    // Below 600 the component differs, so the switch must still change its layout; keeping the
    // first item for good would fail here.
    ASSERT_TRUE(resize(500));
    EXPECT_EQ(shown("shared"), QStringLiteral("mobile"));
}

}  // namespace
}  // namespace qv::ui
