#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "media/mpv_video_player.h"
#include "media/video_playback.h"
#include "media_test_support.h"
#include "support/fake_video_files.h"
#include "support/fake_video_players.h"
#include "support/test_support.h"
#include "ui/media/mpv_video_surface.h"

namespace qv {
namespace {

using test::runTask;

// Views without OpenGL (the software scene graph of these tests, or a
// machine without it): the surface cannot draw, the player is told so and
// plays the file without a picture instead of waiting for a view forever.
TEST(VideoPreviewWithoutOpenGl, ThePlayerStartsWithoutAPicture) {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.y4m");
    test::writeFile(clip, test::makeTwoColourClip(64, 48, 5, {81, 90, 240}, {41, 240, 110}));
    auto players = std::make_shared<test::FakeVideoPlayers>();
    players->creating = [] {
        return std::make_unique<MpvVideoPlayer>(QStringLiteral("libmpv"), QStringLiteral("null"));
    };
    // The clip is one of the client's own files (a video picked for a post).
    auto files = std::make_shared<test::FakeVideoFiles>();
    files->own = {dir.path()};
    MediaPreviewPageState state(clip, files, players, nullptr);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quorvane.Media
Window {
    id: window
    required property var previewState
    visible: true; width: 160; height: 120
    MediaPreviewPage { anchors.fill: parent; previewState: window.previewState }
}
)",
                      QUrl());
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("previewState"), QVariant::fromValue<QObject*>(&state)}}));
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_NE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    runTask(state.initVideo());
    auto* player = qobject_cast<MpvVideoPlayer*>(state.session());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return state.ready() || state.failed(); }));
    EXPECT_TRUE(state.ready());
    EXPECT_FALSE(player->hasPendingOpen());
    const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == u"videoSurface") return item;
        for (QQuickItem* c : item->childItems()) {
            if (QQuickItem* found = find(c)) return found;
        }
        return nullptr;
    };
    auto* surface = qobject_cast<ui::MpvVideoSurface*>(find(window->contentItem()));
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->drawing());
    EXPECT_FALSE(window->grabWindow().isNull());
}

}  // namespace
}  // namespace qv
