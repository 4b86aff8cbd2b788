/*
 * Judges drawn icons and emoji by counting pixels in a grab of a white window, not by comparing
 * pictures. pixelsOf cuts one item out of the grab, and inkOf counts its drawn and its coloured
 * pixels, which tells apart nothing drawn, black drawing and coloured drawing. The limits are
 * loose counts and ratios, so smoothed edges do not decide a result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "ui/kit/app_text_styles.h"
#include "ui/kit/app_icon.h"

namespace qv::ui {
namespace {

// The pixels of an item in a grab of its window.
QImage pixelsOf(const QImage& shot, QQuickWindow* window, const QString& name) {
    // A missing item gives an empty image, which inkOf counts as no ink. A test that expects zero
    // ink would then pass, so the failure is recorded here.
    auto* item = window->findChild<QQuickItem*>(name);
    if (!item) {
        ADD_FAILURE() << "no item " << name.toStdString();
        return {};
    }
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Rounds outwards to keep partly covered edge pixels: an item from 10.5 to 50.5 is cut from 10
    // to 51. The item must lie inside the window, as copy() fills what is outside the image with
    // zero pixels, which would count as ink.
    return shot.copy(area.toAlignedRect());
}

// How many pixels differ from the white background, and how many of them
// are coloured rather than grey.
struct Ink {
    int drawn = 0;
    int coloured = 0;
};
Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 235 || c.green() < 235 || c.blue() < 235) {
                ++ink.drawn;
                // #1A6DFF has saturation 229 and value 255 and counts as coloured; black has 0 for
                // both. The value limit drops near-black pixels, where a tiny difference between
                // channels gives a high saturation: (10, 5, 2) has 204.
                if (c.hsvSaturation() > 80 && c.value() > 60) ++ink.coloured;
            }
        }
    }
    return ink;
}

TEST(ShellIconTest, EveryIconTheViewsNameIsInTheSetAndDrawsInItsColour) {
    // The names the shell and the pages pass.
    const QStringList names{"chat",   "bubbles",     "persons", "compass", "person",   "personFilled", "copy",
                            "logout", "wifiWarning", "chevron", "back",    "minimize", "maximize",     "restore",
                            "close",  "exit",        "filter",  "search",  "gift",     "circle"};
    QString qml = QStringLiteral(
        "import QtQuick\nimport Quorvane.Kit\n"
        "Window { width: 1000; height: 120; visible: true; color: \"white\"\n"
        "Row { y: 10; spacing: 4\n");
    // The row must fit the 1000 pixel window: 20 names and the two extra icons make 22 * 40 + 21 *
    // 4 = 964. Widen the window when adding names.
    for (const QString& name : names) {
        qml += QStringLiteral("AppIcon { objectName: \"%1\"; name: \"%1\"; size: 40; color: \"#1A6DFF\" }\n").arg(name);
    }
    qml += QStringLiteral(
        "AppIcon { objectName: \"filledChat\"; name: \"chat\"; filled: true; size: 40; color: \"#1A6DFF\" }\n"
        "AppIcon { objectName: \"unknown\"; name: \"no-such-icon\"; size: 40 }\n}}");
    QQmlApplicationEngine engine;
    engine.loadData(qml.toUtf8());
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage shot = window->grabWindow();

    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(AppIcon::resourceOf(name, false).isEmpty());
        const Ink ink = inkOf(pixelsOf(shot, window, name));
        EXPECT_GT(ink.drawn, 20);
        // Half and not all, since a thinly covered edge pixel is drawn but pale: a quarter of the
        // blue over white has a saturation of about 57, below the limit of 80.
        EXPECT_GT(ink.coloured, ink.drawn / 2);  // the accent, not black
    }
    // The selected form covers more than the outline.
    EXPECT_GT(inkOf(pixelsOf(shot, window, QStringLiteral("filledChat"))).drawn,
              inkOf(pixelsOf(shot, window, QStringLiteral("chat"))).drawn * 3 / 2);
    EXPECT_EQ(inkOf(pixelsOf(shot, window, QStringLiteral("unknown"))).drawn, 0);
    QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
    shot.save(QStringLiteral(QV_TEST_ARTIFACT_DIR "/shell_icons.png"));
}

// An icon shown is drawn again when what it shows changes: the hover
// colour of the title bar's buttons, the maximize button's other icon and
// size, a name the set lacks.
TEST(ShellIconTest, AnIconShownIsDrawnAgainWhenItsColourSizeOrNameChanges) {
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import Quorvane.Kit
Window {
    width: 120; height: 80; visible: true; color: "white"
    AppIcon { objectName: "icon"; x: 10; y: 10; name: "close"; size: 20; color: "#1A6DFF" }
}
)");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* icon = window->findChild<QQuickItem*>(QStringLiteral("icon"));
    ASSERT_TRUE(icon);
    // Grabs a new frame on each call, so a property set just before is already in it.
    const auto shownInk = [&] { return inkOf(pixelsOf(window->grabWindow(), window, QStringLiteral("icon"))); };
    const Ink blue = shownInk();
    ASSERT_GT(blue.drawn, 20);
    EXPECT_GT(blue.coloured, blue.drawn / 2);

    icon->setProperty("color", QColor(Qt::black));
    const Ink black = shownInk();
    EXPECT_GT(black.drawn, 20);
    // Black and its grey edges have no saturation, so one coloured pixel would mean that the blue
    // drawing was kept.
    EXPECT_EQ(black.coloured, 0);

    icon->setProperty("size", 40);
    // Doubling the side gives about four times the area when the strokes grow too. More than twice
    // the ink shows a redraw at the new size.
    EXPECT_GT(shownInk().drawn, black.drawn * 2);

    // An unknown name has to clear the old icon, and a known one after it has to draw again from
    // that empty state.
    icon->setProperty("name", QStringLiteral("no-such-icon"));
    EXPECT_EQ(shownInk().drawn, 0);
    icon->setProperty("name", QStringLiteral("maximize"));
    EXPECT_GT(shownInk().drawn, 20);
}

TEST(ShellIconTest, EmojiThatPlainFontsAlsoHaveAreDrawnInColour) {
    // "❤" and "☺" have plain outlines in the generic fonts too.
    const QFont previous = QGuiApplication::font();
    // Set before the window is loaded, because the Text items name no family and take the
    // application's font.
    QGuiApplication::setFont(AppTextStyles::applicationFont(previous));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 200; height: 80; visible: true; color: "white"
    Text { objectName: "heart"; x: 10; y: 10; text: "❤"; font.pixelSize: 40; color: "black" }
    Text { objectName: "smile"; x: 80; y: 10; text: "☺"; font.pixelSize: 40; color: "black" }
}
)");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage shot = window->grabWindow();
    for (const char* name : {"heart", "smile"}) {
        SCOPED_TRACE(name);
        const Ink ink = inkOf(pixelsOf(shot, window, QString::fromLatin1(name)));
        EXPECT_GT(ink.drawn, 20);
        // The text colour is black, so a plain outline glyph would give no coloured pixels at all;
        // a colour glyph may still have dark or pale parts, hence a third.
        EXPECT_GT(ink.coloured, ink.drawn / 3);
    }
    // The font is shared by the whole process, and later tests would otherwise draw with this one.
    QGuiApplication::setFont(previous);
}

}  // namespace
}  // namespace qv::ui
