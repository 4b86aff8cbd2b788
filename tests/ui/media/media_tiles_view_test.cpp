/*
 * Loads one small window holding a menu tile, two account tiles and a die, then drives it with
 * synthetic mouse input. Signal handlers in the QML append a word to the window's event list, and
 * the tests read that list back to check both which signals fired and in which order. Other
 * results are read as properties of items found by object name. Hover and animation take time, so
 * those states are polled, not read at once.
 */
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/test_support.h"

namespace qv {
namespace {

const char* kTilesHost = R"(
import QtQuick
import Quorvane.Media
import Quorvane.Kit
Window {
    id: window
    visible: true; width: 300; height: 400; color: "white"
    property var events: []
    function note(e) { events = events.concat([e]) }
    Column {
        Rectangle {
            width: 300; height: 48; color: "#2C2F3A"
            PopupMenuItemTile {
                objectName: "menuItem"; anchors.fill: parent; icon: "personAdd"; label: "添加朋友"
                onCloseRequested: window.note("close")
                onActivated: window.note("activate")
            }
        }
        SavedAccountTile {
            objectName: "account"; width: 300
            account: ({ "userId": "u1", "username": "lin", "displayName": "", "avatarUrl": "" })
            onTapped: window.note("account")
            onRemoveRequested: window.note("remove")
        }
        DiceMessage { objectName: "dice"; value: diceValue; isMe: true }
        SavedAccountTile {
            objectName: "named"; width: 300
            account: ({ "userId": "u2", "username": "wei", "displayName": "Wei Zhang", "avatarUrl": "" })
        }
    }
}
)";

class MediaTilesViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The die's value binding reads this name while the QML is being created, so it has to be
        // set before the load.
        engine.rootContext()->setContextProperty("diceValue", 3);
        engine.loadData(kTilesHost);
        // A failed load leaves no root objects; value(0) then gives null, and the assertion stops
        // the test before its body runs.
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    // Both tiles hold parts with the same names, so the search starts at the named tile. A wrong
    // parent name would call findChild on null.
    QQuickItem* child(const char* parent, const char* name) { return item(parent)->findChild<QQuickItem*>(name); }
    QPoint centreOf(QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    void hover(QQuickItem* i) { QTest::mouseMove(window, centreOf(i)); }
    // The last pixel inside the 300 by 400 window, so the move still reaches the window while
    // ending the hover on a tile.
    void leave() { QTest::mouseMove(window, QPoint(299, 399)); }
    // The comparison is exact, so shades passed through on the way to the final colour do not
    // count.
    bool colourBecomes(QQuickItem* i, const QColor& c) {
        return test::waitUntil([&] { return i->property("color").value<QColor>() == c; });
    }
    QStringList events() { return window->property("events").toStringList(); }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_F(MediaTilesViewTest, APopupItemClosesThePopupBeforeItsAction) {
    QQuickItem* menu = item("menuItem");
    hover(menu);
    EXPECT_TRUE(colourBecomes(menu, QColor::fromRgbF(1, 1, 1, 0.12)));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(menu));
    EXPECT_EQ(events(), (QStringList{"close", "activate"}));
}

TEST_F(MediaTilesViewTest, SavedAccountsShowTheirNameAndOfferRemovalOnHover) {
    // An empty display name puts the username in the name line and hides the second line; with a
    // display name both are shown.
    EXPECT_EQ(child("account", "accountName")->property("text").toString(), "lin");
    EXPECT_FALSE(child("account", "accountUsername")->isVisible());
    EXPECT_EQ(child("named", "accountName")->property("text").toString(), "Wei Zhang");
    EXPECT_TRUE(child("named", "accountUsername")->isVisible());
    EXPECT_EQ(child("named", "accountUsername")->property("text").toString(), "wei");

    QQuickItem* tile = item("account");
    EXPECT_TRUE(child("account", "accountChevron")->isVisible());
    hover(tile);
    ASSERT_TRUE(test::waitUntil([&] { return child("account", "accountRemove")->isVisible(); }));
    EXPECT_FALSE(child("account", "accountChevron")->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(child("account", "accountRemove")));
    // Only the removal is noted: a click on the button must not also count as a tap on the tile
    // beneath it.
    EXPECT_EQ(events(), QStringList{"remove"});
    leave();
    ASSERT_TRUE(test::waitUntil([&] { return child("account", "accountChevron")->isVisible(); }));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(child("account", "accountName")));
    // The list is not cleared between steps, so the earlier removal still stands first.
    EXPECT_EQ(events(), (QStringList{"remove", "account"}));
}

TEST_F(MediaTilesViewTest, ADiceRollsOnStartAndAgainForANewValue) {
    QQuickItem* dice = item("dice");
    const auto faceText = [&] { return child("dice", "diceFace")->property("text").toString(); };
    EXPECT_TRUE(dice->property("rolling").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return !dice->property("rolling").toBool(); }));
    EXPECT_DOUBLE_EQ(dice->property("roll").toDouble(), 1.0);
    EXPECT_NEAR(dice->property("shift").toDouble(), 0.0, 1e-9);  // settled
    // The die characters run from 0x2680 for one, so three is 0x2680 + 2 = 0x2682, and five below
    // is 0x2684.
    EXPECT_EQ(faceText(), QString(QChar(0x2682)));

    dice->setProperty("value", 5);
    EXPECT_TRUE(dice->property("rolling").toBool());
    // Read straight after the change, before the event loop can bring the new roll to its end.
    EXPECT_LT(dice->property("roll").toDouble(), 1.0);
    EXPECT_EQ(faceText(), QString(QChar(0x2684)));
    // A value off the die shows one.
    for (const QVariant& v : {QVariant(0), QVariant(7), QVariant(2.5), QVariant("4"), QVariant()}) {
        // The values cover both sides of 1 to 6, a fraction, a string that looks like a valid
        // number, and no value.
        dice->setProperty("value", v);
        EXPECT_EQ(dice->property("face").toInt(), 1) << v.toString().toStdString();
    }
}

}  // namespace
}  // namespace qv
