/*
 * Checks that probing a video gives its width and height from the first report that has both, or a
 * fixed fallback once the time bound has passed. A scripted player and a manual clock cover the
 * timing, and a last test measures a generated clip with the real engine.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/base/clock.h"
#include "core/net/net_fixture.h"
#include "media/video_playback.h"
#include "media/video_size_probe.h"
#include "media_test_support.h"
#include "support/test_support.h"

namespace qv {
namespace {

// A player whose size reports the test makes.
class ScriptedPlayer : public VideoPlayer {
public:
    // The destructor sets the flag, which must outlive the player.
    explicit ScriptedPlayer(bool* released) : released_(released) {}
    ~ScriptedPlayer() override { *released_ = true; }
    QCoro::Task<void> open(VideoMedia, bool autoplay) override {
        autoplayAsked = autoplay;
        co_return;
    }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }
    // Starts as true, so a false value later proves that open() was called without autoplay.
    bool autoplayAsked = true;

private:
    bool* released_;
};

TEST(VideoSizeProbe, TheFirstCompletePairAnswersElseTheFallbackAfterTheBound) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    struct Case {
        QList<QPair<int, int>> reports;
        VideoDimensions want;
    };
    // In the second case 1280 and 720 come in separate reports and are not joined into 1280 by
    // 720.
    const QList<Case> cases{
        {{{1080, 0}, {1080, 1920}, {640, 480}}, {1080, 1920}},  // later reports are ignored
        {{{0, 720}, {1280, 0}}, {720, 1280}},                   // never both: the fallback
        {{}, {720, 1280}},
    };
    for (const Case& c : cases) {
        bool released = false;
        ScriptedPlayer* made = nullptr;
        auto pending = test::start(probeVideoDimensions("/x/v.mp4", [&] {
            auto p = std::make_unique<ScriptedPlayer>(&released);
            made = p.get();
            return p;
        }));
        ASSERT_TRUE(made);
        EXPECT_FALSE(made->autoplayAsked);
        for (const auto& [w, h] : c.reports) {
            Q_EMIT made->videoSizeChanged(w, h);
        }
        if (!pending->done) {
            // One millisecond short of the bound there must be no answer yet, and the next one
            // brings the fallback. Cases already answered skip this.
            clock.advance(kVideoProbeBoundMs - 1);
            QCoreApplication::processEvents();
            EXPECT_FALSE(pending->done);
            clock.advance(1);
        }
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }));
        EXPECT_EQ(pending->value->width, c.want.width);
        EXPECT_EQ(pending->value->height, c.want.height);
        // Let go from the event loop (the answer may come from within its signal).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(released);
    }
}

TEST(VideoSizeProbe, TheEngineMeasuresARealClip) {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.y4m");
    test::writeFile(clip, test::makeTwoColourClip(64, 48, 5, {81, 90, 240}, {41, 240, 110}));
    // No factory is passed and no manual clock is installed, so the default player runs in real
    // time.
    const VideoDimensions size = test::runTask(probeVideoDimensions(clip));
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 48);
}

}  // namespace
}  // namespace qv
