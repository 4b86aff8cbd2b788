/*
 * Checks that an avatar shows its picture cut to a circle, first fetched from a local test server
 * and then in a second avatar made after the first has drawn it. The second sits in an inactive
 * Loader, which keeps the order: activating it earlier could start both loads together. Loading is
 * asynchronous, so the test grabs the window repeatedly until the expected colour appears.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "server/support/server_fixture.h"
#include "support/test_support.h"

namespace qv::ui {
namespace {

// Two avatars of the same picture over a grey window: the first loads it
// over the network, the second (made once the first has it) from the cache.
const char* kAvatarHost = R"(
import QtQuick
import Quorvane.Kit
Window {
    width: 140; height: 70; visible: true; color: "#808080"
    AvatarView { objectName: "fresh"; x: 10; y: 10; size: 48; name: "演示用户一"; avatarUrl: servedPicture }
    Loader {
        objectName: "cachedHost"; x: 80; y: 10; active: false
        sourceComponent: AvatarView { objectName: "cached"; size: 48; name: "演示用户一"; avatarUrl: servedPicture }
    }
}
)";

QQuickItem* findAvatarItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findAvatarItem(child, name)) return found;
    }
    return nullptr;
}

// Allows two steps per channel for scaling and smoothing: a red of 0x4A, or 74, matches 72 to 76.
bool nearColour(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// The local server's picture of demo1: a person in white on #4A8BFF.
TEST(AvatarPictureViewTest, ThePictureIsDrawnInItsCircleWhenLoadedOverTheNetworkAndFromTheCache) {
    qv::test::ServerFixture server;
    QQmlApplicationEngine engine;
    // Must be set before loadData, since the avatarUrl bindings read it while the window is
    // created.
    engine.rootContext()->setContextProperty(QStringLiteral("servedPicture"),
                                             server.url(QStringLiteral("/oss/avatars/demo1.png")));
    engine.loadData(kAvatarHost);
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    const QColor background(0x4A, 0x8B, 0xFF);
    const QColor grey(0x80, 0x80, 0x80);

    QImage shot;
    // Above the head, inside the circle; and the corner the circle leaves.
    const auto colourAt = [&](QQuickItem* avatar, double x, double y) {
        // The position is a fraction of the avatar's size. For the 48 pixel avatar at (10, 10),
        // (0.5, 0.1) is (24, 4.8) inside it and reads pixel (34, 15).
        return shot.pixelColor(avatar->mapToScene({x * avatar->width(), y * avatar->height()}).toPoint());
    };
    const auto drawn = [&](QQuickItem* avatar) {
        return qv::test::waitUntil(
            [&] {
                // Replaces the shared shot, so colourAt and the checks after the wait read the
                // latest frame.
                shot = window->grabWindow();
                return nearColour(colourAt(avatar, 0.5, 0.1), background);
            },
            5000);
    };
    QQuickItem* fresh = findAvatarItem(window->contentItem(), QStringLiteral("fresh"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(drawn(fresh)) << colourAt(fresh, 0.5, 0.1).name().toStdString();
    // At (0.02, 0.02) the point is about 32.6 pixels from the centre, outside the radius of 24, so
    // the window's grey must show.
    EXPECT_EQ(colourAt(fresh, 0.02, 0.02), grey);

    findAvatarItem(window->contentItem(), QStringLiteral("cachedHost"))->setProperty("active", true);
    QQuickItem* cached = nullptr;
    // The lookup gives null until the Loader has made its item, which keeps the wait going.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return (cached = findAvatarItem(window->contentItem(), QStringLiteral("cached"))); }));
    EXPECT_TRUE(drawn(cached)) << colourAt(cached, 0.5, 0.1).name().toStdString();
    // The first avatar must still show its picture beside the second; this also takes the grab
    // that is saved below.
    EXPECT_TRUE(drawn(fresh));
    QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
    shot.save(QStringLiteral(QV_TEST_ARTIFACT_DIR "/avatar_pictures.png"));
}

}  // namespace
}  // namespace qv::ui
