#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "media/video_playback.h"
#include "support/test_support.h"
#include "ui/media/image_viewer_page_state.h"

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

QVariantMap item(const QString& id, bool video, const QString& ext = {}) {
    return {{"url", "https://cdn.example.org/" + id}, {"isVideo", video}, {"messageId", id}, {"ext", ext}};
}

class ImageViewerStateTest : public ::testing::Test {
protected:
    // Players go with deleteLater: the test's waits run those deletions
    // the way the application's event loop does.
    bool aliveBecomes(int n) {
        return test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive == n;
        });
    }
    void SetUp() override {
        ImageViewerServices services;
        services.createPlayer = [this] { return std::make_unique<CountedPlayer>(&alive, &peak, &log); };
        ImageViewerPageState::setServices(services);
    }
    void TearDown() override { ImageViewerPageState::setServices({}); }

    int alive = 0;
    int peak = 0;
    QStringList log;
};

TEST_F(ImageViewerStateTest, OnePlayerForThePageInViewAndNoneAfterClosing) {
    auto viewer = std::make_unique<ImageViewerPageState>();
    viewer->setItems({item("p1", false), item("v1", true), item("v2", true), item("p2", false)});
    viewer->setInitialIndex(1);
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

TEST_F(ImageViewerStateTest, ZoomHoldsThePagerUntilBackAtTheLockAndAPageChangeClearsIt) {
    ImageViewerPageState viewer;
    viewer.setItems({item("p1", false), item("p2", false)});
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

TEST(ImageViewerSaveExtension, TheItemsOwnThenItsTypeThenTheDefault) {
    EXPECT_EQ(ImageViewerPageState::saveExtension(item("a.png", false, "webp")), "webp");
    EXPECT_EQ(ImageViewerPageState::saveExtension(item("a.png", false)), "png");
    EXPECT_EQ(ImageViewerPageState::saveExtension(item("a", false)), "jpg");
    EXPECT_EQ(ImageViewerPageState::saveExtension(item("a", true)), "mp4");
}

}  // namespace
}  // namespace qv::ui
