#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "media/video_playback.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"
#include "ui/media/image_viewer_page_state.h"
#include "ui/media/media_backends.h"
#include "ui/media/media_gallery.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"

namespace qv::ui {
namespace {

// A player that counts how many of its kind are alive at once.
class CountedPlayer : public VideoPlayer {
public:
    CountedPlayer(int* alive, int* peak, QStringList* log) : alive_(alive), log_(log) {
        *peak = std::max(*peak, ++*alive_);
    }
    ~CountedPlayer() override { --*alive_; }
    QCoro::Task<void> open(VideoMedia media, bool autoplay) override {
        *log_ << QStringLiteral("open:%1:%2").arg(media.uri).arg(autoplay);
        co_return;
    }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }

private:
    int* alive_;
    QStringList* log_;
};

QVariantMap galleryItem(const QString& id, bool video, const QString& ext = {}) {
    return {{"url", "https://cdn.example.org/" + id}, {"isVideo", video}, {"messageId", id}, {"ext", ext}};
}

// The players the viewers make, counted: how many are alive, the most at
// once, and what each opened.
class CountedPlayers {
public:
    CountedPlayers() { services.media = std::make_shared<Backends>(this); }
    // Players go with deleteLater: the waits run those deletions the way
    // the application's event loop does.
    bool aliveBecomes(int n) {
        return test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive == n;
        });
    }

    int alive = 0;
    int peak = 0;
    QStringList log;
    PageServices services;

private:
    struct Backends : MediaBackends {
        explicit Backends(CountedPlayers* owner) : owner(owner) {}
        std::unique_ptr<VideoPlayer> createVideoPlayer() override {
            return std::make_unique<CountedPlayer>(&owner->alive, &owner->peak, &owner->log);
        }
        CountedPlayers* owner;
    };
};

class ImageViewerStateTest : public ::testing::Test, public CountedPlayers {};

TEST_F(ImageViewerStateTest, OnePlayerForThePageInViewAndNoneAfterClosing) {
    auto viewer = std::make_unique<ImageViewerPageState>(&services);
    viewer->open({galleryItem("p1", false), galleryItem("v1", true), galleryItem("v2", true), galleryItem("p2", false)},
                 1);
    EXPECT_EQ(viewer->counterText(), "2 / 4");
    EXPECT_TRUE(viewer->currentIsVideo());
    // Opened on a video: it starts loading at once.
    ASSERT_TRUE(aliveBecomes(1));
    EXPECT_EQ(log, QStringList{"open:https://cdn.example.org/v1:1"});

    viewer->pageChanged(2);
    ASSERT_TRUE(test::waitUntil([&] { return log.size() == 2; }));
    ASSERT_TRUE(aliveBecomes(1));
    viewer->pageChanged(3);
    ASSERT_TRUE(aliveBecomes(0));
    EXPECT_FALSE(viewer->currentIsVideo());
    EXPECT_FALSE(viewer->pictureSource(3).isEmpty());
    EXPECT_TRUE(viewer->pictureSource(2).isEmpty());  // a video page shows no picture
    viewer->pageChanged(1);
    ASSERT_TRUE(aliveBecomes(1));
    viewer->closed();
    ASSERT_TRUE(aliveBecomes(0));
    // The new page's player is made before the old one's deferred deletion
    // has run: two objects for a moment, never two open players.
    EXPECT_LE(peak, 2);
    EXPECT_EQ(log.size(), 3);
}

// QML sets the two properties in either order while it builds the page:
// only the video the viewer opens on ever gets a player, and the index is
// clamped against the items whichever came first. A chat hands both as one
// gallery object; the page's own empty items and index 0, bound beside it,
// change nothing, before or after it.
TEST_F(ImageViewerStateTest, BuiltByQmlItMakesOnePlayerForTheOpeningVideoWhateverTheOrder) {
    const QVariantList items{galleryItem("v0", true), galleryItem("v1", true), galleryItem("v2", true)};
    enum class Given { itemsFirst, indexFirst, galleryFirst, galleryLast };
    struct Case {
        const char* name;
        Given given;
        int index;
        int want;
    };
    for (const Case& c : {Case{"items first", Given::itemsFirst, 1, 1}, Case{"index first", Given::indexFirst, 1, 1},
                          Case{"index past the end, set first", Given::indexFirst, 7, 2},
                          Case{"gallery, then the page's defaults", Given::galleryFirst, 1, 1},
                          Case{"the page's defaults, then a gallery", Given::galleryLast, 2, 2}}) {
        log.clear();
        peak = 0;
        auto viewer = std::make_unique<ImageViewerPageState>(&services);
        QList<GalleryMediaItem> records;
        for (const QVariant& item : items) records.append(GalleryMediaItem::fromMap(item.toMap()));
        MediaGallery gallery(records, c.index);
        viewer->classBegin();
        switch (c.given) {
            case Given::itemsFirst:
                viewer->setItems(items);
                viewer->setInitialIndex(c.index);
                break;
            case Given::indexFirst:
                viewer->setInitialIndex(c.index);
                viewer->setItems(items);
                break;
            case Given::galleryFirst:
                viewer->setGallery(&gallery);
                viewer->setItems({});
                viewer->setInitialIndex(0);
                break;
            case Given::galleryLast:
                viewer->setItems({});
                viewer->setInitialIndex(0);
                viewer->setGallery(&gallery);
                break;
        }
        viewer->pageChanged(0);  // the pager, not yet at its index, is not a user's move
        QCoreApplication::processEvents();
        EXPECT_EQ(alive, 0) << c.name;
        viewer->componentComplete();
        EXPECT_EQ(viewer->currentIndex(), c.want) << c.name;
        EXPECT_EQ(viewer->initialIndex(), c.want) << c.name;
        ASSERT_TRUE(aliveBecomes(1)) << c.name;
        EXPECT_EQ(log, QStringList{QStringLiteral("open:https://cdn.example.org/v%1:1").arg(c.want)}) << c.name;
        viewer.reset();
        ASSERT_TRUE(aliveBecomes(0)) << c.name;
        EXPECT_EQ(peak, 1) << c.name;
    }
}

const char* kViewerPageHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: win
    width: 360; height: 640; visible: true
    property var items: []
    property int start: 0
    Loader {
        id: loader
        objectName: "viewerLoader"
        anchors.fill: parent
        active: false
        sourceComponent: ImageViewerPage { items: win.items; initialIndex: win.start }
    }
    function openViewer() { loader.active = true }
}
)";

class ImageViewerPageViewTest : public test::QmlHostTest, public CountedPlayers {
protected:
    void SetUp() override {
        PageServices::installOn(&engine).media = services.media;
        load(kViewerPageHost);
    }
};

// The page itself, as the chat opens it on the second of two videos.
TEST_F(ImageViewerPageViewTest, OpeningOnASecondVideoNeverStartsTheFirst) {
    set("items", QVariantList{galleryItem("v0", true), galleryItem("v1", true)});
    set("start", 1);
    QMetaObject::invokeMethod(window, "openViewer");
    ASSERT_TRUE(aliveBecomes(1));
    EXPECT_EQ(log, QStringList{"open:https://cdn.example.org/v1:1"});
    // The page in view draws that player.
    QQuickItem* playback = item("viewerPlayback1");
    ASSERT_NE(playback, nullptr);
    QObject* surface = playback->findChild<QObject*>("videoSurface");
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return surface->property("player").value<QObject*>() != nullptr; }));
    EXPECT_EQ(item("viewerCounter")->property("text").toString(), "2 / 2");
    EXPECT_EQ(peak, 1);
    window->findChild<QObject*>("viewerLoader")->setProperty("active", false);
    ASSERT_TRUE(aliveBecomes(0));
}

TEST_F(ImageViewerStateTest, ZoomHoldsThePagerUntilBackAtTheLockAndAPageChangeClearsIt) {
    ImageViewerPageState viewer(&services);
    viewer.setItems({galleryItem("p1", false), galleryItem("p2", false)});
    EXPECT_EQ(viewer.counterText(), "1 / 2");
    EXPECT_TRUE(viewer.swipeEnabled());
    viewer.zoomChanged(0, 1.5);
    EXPECT_FALSE(viewer.swipeEnabled());
    viewer.zoomChanged(1, 1.0);  // not the page in view
    EXPECT_FALSE(viewer.swipeEnabled());
    viewer.zoomChanged(0, 1.01);
    EXPECT_TRUE(viewer.swipeEnabled());
    viewer.zoomChanged(0, 2.0);
    viewer.pageChanged(1);
    EXPECT_TRUE(viewer.swipeEnabled());
    EXPECT_TRUE(viewer.controlsVisible());
    viewer.toggleControls();
    EXPECT_FALSE(viewer.controlsVisible());
}

// A save that cannot be made says why in words for users.
TEST_F(ImageViewerStateTest, AFailedSaveSaysWhyInChinese) {
    const bool overlay = AppToast::instance().overlayAvailable();
    AppToast::instance().setOverlayAvailable(true);
    auto viewer = std::make_unique<ImageViewerPageState>(&services);
    viewer->open({QVariantMap{{"url", "ftp://cdn.example.org/v"}, {"isVideo", true}, {"messageId", "v"}}}, 0);
    viewer->saveCurrent();
    EXPECT_TRUE(test::waitUntil([] { return AppToast::instance().message() == u"保存失败: 该视频地址无法下载"; }))
        << AppToast::instance().message().toStdString();
    viewer->closed();
    AppToast::instance().setOverlayAvailable(overlay);
}

TEST(ImageViewerSaveExtension, TheItemsOwnThenItsTypeThenTheDefault) {
    EXPECT_EQ(ImageViewerPageState::saveExtension(galleryItem("a.png", false, "webp")), "webp");
    EXPECT_EQ(ImageViewerPageState::saveExtension(galleryItem("a.png", false)), "png");
    EXPECT_EQ(ImageViewerPageState::saveExtension(galleryItem("a", false)), "jpg");
    EXPECT_EQ(ImageViewerPageState::saveExtension(galleryItem("a", true)), "mp4");
}

}  // namespace
}  // namespace qv::ui
