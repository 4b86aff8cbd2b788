#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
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

constexpr test::YuvColour kRed{81, 90, 240};
constexpr test::YuvColour kBlue{41, 240, 110};

bool looksRed(QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
bool looksBlue(QColor c) { return c.blue() > 180 && c.red() < 80 && c.green() < 80; }

const char* kPreviewHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: window
    required property var previewState
    visible: true; width: 160; height: 120; color: "#00FF00"
    MediaPreviewPage {
        anchors.fill: parent
        previewState: window.previewState
    }
}
)";

// The preview page over the real engine, drawing through the OpenGL scene
// graph into an offscreen window.
class VideoSurfaceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
        clip = dir.filePath("clip.y4m");
        test::writeFile(clip, test::makeTwoColourClip(64, 48, 25, kRed, kBlue));
    }
    void TearDown() override {
        delete window;
        engine.reset();
        state.reset();
        viewer.reset();
    }

    void openPreview(const QString& url) {
        auto players = std::make_shared<test::FakeVideoPlayers>();
        players->creating = [this] {
            ++sessions;
            return std::make_unique<MpvVideoPlayer>(QStringLiteral("libmpv"), QStringLiteral("null"));
        };
        // The test's clips are the client's own files (videos picked for a post).
        auto files = std::make_shared<test::FakeVideoFiles>();
        files->own = {dir.path()};
        state = std::make_unique<MediaPreviewPageState>(url, files, players, nullptr);
        showHost(kPreviewHost, {{QStringLiteral("previewState"), QVariant::fromValue<QObject*>(state.get())}});
        surface = find<ui::MpvVideoSurface*>("videoSurface");
        ASSERT_NE(surface, nullptr);
        runTask(state->initVideo());
    }

    void showHost(const char* qml, const QVariantMap& properties) {
        engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        QObject* root = component.createWithInitialProperties(properties);
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) {
            return root;
        }
        for (QQuickItem* c : root->childItems()) {
            if (QQuickItem* found = findItem(c, name)) {
                return found;
            }
        }
        return nullptr;
    }
    template <typename T>
    T find(const char* name) {
        return qobject_cast<T>(findItem(window->contentItem(), QString::fromLatin1(name)));
    }
    QImage grab() { return window->grabWindow(); }
    // Disposed players go through deleteLater, which the waits' event
    // processing leaves alone.
    static bool disposed(const QPointer<QObject>& player) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return player.isNull();
    }
    // The picture reaches the window a few frames after the engine decoded
    // it: wait for the grab that shows it.
    bool waitForPicture(int left = 0) {
        return test::waitUntil([&] {
            const QImage shot = grab();
            return looksRed(shot.pixelColor(left + 80, 25)) && looksBlue(shot.pixelColor(left + 80, 95));
        });
    }

    QTemporaryDir dir;
    QString clip;
    std::unique_ptr<MediaPreviewPageState> state;
    std::unique_ptr<QQmlEngine> engine;
    QQuickWindow* window = nullptr;
    ui::MpvVideoSurface* surface = nullptr;
    std::unique_ptr<ImageViewerVideoState> viewer;
    int sessions = 0;
};

TEST_F(VideoSurfaceViewTest, ThePlayingClipIsDrawnUprightInsideThePage) {
    openPreview(clip);
    ASSERT_TRUE(test::waitUntil([&] { return state->ready(); }));
    EXPECT_TRUE(surface->drawing());
    EXPECT_FALSE(state->failed());
    // Upper half red, lower half blue, across the whole window (the page
    // covers the green window, the clip has the window's aspect).
    ASSERT_TRUE(waitForPicture());
    const QImage shot = grab();
    EXPECT_TRUE(looksRed(shot.pixelColor(10, 10)));
    EXPECT_TRUE(looksBlue(shot.pixelColor(150, 110)));
    EXPECT_FALSE(find<QQuickItem*>("videoLoading")->isVisible());
    EXPECT_FALSE(find<QQuickItem*>("videoFailed")->isVisible());
}

TEST_F(VideoSurfaceViewTest, ABrokenFileShowsTheFailedStateAndTheWindowGoesOnDrawing) {
    const QString broken = dir.filePath("broken.mp4");
    test::writeFile(broken, "not a video at all");
    openPreview(broken);
    ASSERT_TRUE(test::waitUntil([&] { return state->failed(); }));
    EXPECT_FALSE(state->ready());
    EXPECT_TRUE(test::waitUntil([&] { return find<QQuickItem*>("videoFailed")->isVisible(); }));
    EXPECT_FALSE(find<QQuickItem*>("videoLoading")->isVisible());
    EXPECT_EQ(surface->player(), nullptr);
    EXPECT_FALSE(grab().isNull());
    EXPECT_EQ(sessions, 1);
}

TEST_F(VideoSurfaceViewTest, ANewSessionIsDrawnInPlaceOfTheOldAndADisposedOneLeavesNoPicture) {
    openPreview(clip);
    ASSERT_TRUE(waitForPicture());
    QPointer<QObject> first = state->session();
    // A muted retry replaces the session: the surface lets go of the old
    // engine and draws the new one.
    runTask(state->initVideo(true));
    ASSERT_TRUE(test::waitUntil([&] { return disposed(first); }));
    ASSERT_EQ(surface->player(), state->session());
    ASSERT_TRUE(test::waitUntil([&] { return state->ready() && surface->drawing(); }));
    ASSERT_TRUE(waitForPicture());
    EXPECT_EQ(sessions, 2);

    // The page state goes first (its player with it) while the window
    // still draws: the surface is left empty, black.
    QPointer<QObject> second = state->session();
    state->close();
    ASSERT_TRUE(test::waitUntil([&] { return disposed(second); }));
    EXPECT_EQ(surface->player(), nullptr);
    EXPECT_FALSE(surface->drawing());
    EXPECT_TRUE(test::waitUntil([&] {
        const QColor c = grab().pixelColor(80, 25);
        return c.red() < 30 && c.green() < 30 && c.blue() < 30;
    }));
}

const char* kViewerHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: window
    required property var videoState
    visible: true; width: 320; height: 120; color: "#00FF00"
    Row {
        ViewerVideoSlide { width: 160; height: 120; videoState: window.videoState; index: 0 }
        ViewerVideoSlide { width: 160; height: 120; videoState: window.videoState; index: 1 }
    }
}
)";

TEST_F(VideoSurfaceViewTest, TheViewerDrawsThePageInViewAndOffersMatroskaToTheSystemPlayer) {
    // Both of this device's own unsent videos, so local paths are played.
    const QString mkv = dir.filePath("film.mkv");
    test::writeFile(mkv, QByteArray::fromHex("1a45dfa3") + QByteArray(64, '\0'));
    GalleryMediaItem first;
    first.url = clip;
    first.isVideo = true;
    first.messageId = "m-1";
    first.ownUnconfirmed = true;
    GalleryMediaItem second = first;
    second.url = mkv;
    second.messageId = "m-2";
    auto files = std::make_shared<test::FakeVideoFiles>();
    files->own = {dir.path()};
    auto players = std::make_shared<test::FakeVideoPlayers>();
    players->creating = [this] {
        ++sessions;
        return std::make_unique<MpvVideoPlayer>(QStringLiteral("libmpv"), QStringLiteral("null"));
    };
    const QStringList& opened = players->opened;
    viewer =
        std::make_unique<ImageViewerVideoState>(QList<GalleryMediaItem>{first, second}, 0, files, players, nullptr);
    showHost(kViewerHost, {{QStringLiteral("videoState"), QVariant::fromValue<QObject*>(viewer.get())}});
    runTask(viewer->createVideoController(0));
    ASSERT_TRUE(test::waitUntil([&] { return viewer->isReady(0); }));
    ASSERT_TRUE(waitForPicture(0));
    EXPECT_FALSE(find<QQuickItem*>("viewerSystemPlayer1")->isVisible());

    // Paging on lets the first page's player go; the Matroska page offers
    // the system player instead of a picture.
    QPointer<QObject> firstPlayer = viewer->playerObjectAt(0);
    viewer->setCurrentIndex(1);
    ASSERT_TRUE(test::waitUntil([&] { return viewer->hasExternalFile(1); }));
    ASSERT_TRUE(test::waitUntil([&] { return disposed(firstPlayer); }));
    EXPECT_TRUE(find<QQuickItem*>("viewerSystemPlayer1")->isVisible());
    EXPECT_FALSE(find<QQuickItem*>("viewerPlayback1")->isVisible());
    EXPECT_EQ(sessions, 1);
    QQuickItem* button = find<QQuickItem*>("viewerSystemPlayer1");
    QTest::mouseClick(window, Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_EQ(opened, QStringList{mkv});
}

const char* kWideViewerHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: window
    required property var videoState
    visible: true; width: 320; height: 120; color: "#00FF00"
    ViewerVideoSlide { anchors.fill: parent; videoState: window.videoState; index: 0 }
}
)";

// A 4:3 clip on a page twice as wide as it would need: the whole picture
// shows, at the page's full height, with black bars at its sides; nothing
// of it is cut away to fill the width.
TEST_F(VideoSurfaceViewTest, TheViewerShowsTheWholePictureWithBarsBesideIt) {
    GalleryMediaItem only;
    only.url = clip;
    only.isVideo = true;
    only.messageId = "m-1";
    only.ownUnconfirmed = true;
    auto files = std::make_shared<test::FakeVideoFiles>();
    files->own = {dir.path()};
    auto players = std::make_shared<test::FakeVideoPlayers>();
    players->creating = [] {
        return std::make_unique<MpvVideoPlayer>(QStringLiteral("libmpv"), QStringLiteral("null"));
    };
    viewer = std::make_unique<ImageViewerVideoState>(QList<GalleryMediaItem>{only}, 0, files, players, nullptr);
    showHost(kWideViewerHost, {{QStringLiteral("videoState"), QVariant::fromValue<QObject*>(viewer.get())}});
    runTask(viewer->createVideoController(0));
    ASSERT_TRUE(test::waitUntil([&] { return viewer->isReady(0); }));
    // The picture is 160 x 120 in the middle: red above, blue below.
    ASSERT_TRUE(waitForPicture(80));
    const QImage shot = grab();
    shot.save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QStringLiteral("/viewer_video_letterboxed_320x120.png"));
    const auto black = [](QColor c) { return c.red() < 30 && c.green() < 30 && c.blue() < 30; };
    // Its top and bottom rows are the picture's own: nothing cut off.
    EXPECT_TRUE(looksRed(shot.pixelColor(160, 2)));
    EXPECT_TRUE(looksBlue(shot.pixelColor(160, 117)));
    for (const int x : {10, 70, 250, 310}) {
        EXPECT_TRUE(black(shot.pixelColor(x, 25))) << x << ": " << shot.pixelColor(x, 25).name().toStdString();
        EXPECT_TRUE(black(shot.pixelColor(x, 95))) << x;
    }
    EXPECT_TRUE(looksRed(shot.pixelColor(85, 25)));
    EXPECT_TRUE(looksBlue(shot.pixelColor(235, 95)));
}

}  // namespace
}  // namespace qv
