/*
 * Checks the state behind the video control bar against a hand-driven player, without any window.
 * A test attaches the player with setPlayer(), makes its reports by emitting its signals, and
 * reads back the bar's texts and slider values. Commands travel the other way and are listed in
 * the player's calls. A seek stays open until the test resolves the player's gate, so the time
 * between letting go of the thumb and the end of the seek can be inspected.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/net/net_fixture.h"
#include "core/net/shared_flight.h"
#include "media/video_playback.h"
#include "support/test_support.h"
#include "ui/media/video_control_bar_state.h"

namespace qv::ui {
namespace {

// A player whose reports the test makes, and whose seeks end when the
// test lets them.
class BarTestPlayer : public VideoPlayer {
public:
    QCoro::Task<void> open(VideoMedia, bool) override { co_return; }
    QCoro::Task<void> play() override {
        calls << "play";
        co_return;
    }
    QCoro::Task<void> pause() override {
        calls << "pause";
        co_return;
    }
    QCoro::Task<void> setVolume(double) override { co_return; }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }
    bool isPlaying() const override { return playing; }
    QCoro::Task<void> seek(qint64 ms) override {
        calls << QStringLiteral("seek:%1").arg(ms);
        // The local copy keeps the gate alive while the seek is suspended, even if the player's
        // field no longer holds it.
        const std::shared_ptr<SharedFlight<bool>> gate = seekGate;
        co_await gate->wait();
    }
    void report(qint64 ms) {
        position = ms;
        Q_EMIT positionChanged(ms);
    }

    qint64 position = 0;
    qint64 duration = 0;
    bool playing = false;
    QStringList calls;
    std::shared_ptr<SharedFlight<bool>> seekGate = std::make_shared<SharedFlight<bool>>();
};

TEST(VideoControlBar, InactiveUntilTheLengthIsKnown) {
    BarTestPlayer player;
    VideoControlBarState bar;
    bar.setPlayer(&player);
    EXPECT_FALSE(bar.active());
    EXPECT_EQ(bar.positionText(), "0:00");
    EXPECT_EQ(bar.durationText(), "0:00");
    EXPECT_DOUBLE_EQ(bar.sliderTo(), 1.0);
    bar.togglePlay();
    bar.dragStarted(0.5);
    EXPECT_FALSE(bar.dragging());
    EXPECT_TRUE(player.calls.isEmpty());

    // The player's own duration field stays 0, so the length reaches the bar through this signal
    // alone. 3'599'000 ms is 59 minutes 59 seconds.
    Q_EMIT player.durationChanged(3'599'000);
    player.report(61'000);
    EXPECT_TRUE(bar.active());
    EXPECT_EQ(bar.durationText(), "59:59");
    EXPECT_EQ(bar.positionText(), "1:01");
    EXPECT_DOUBLE_EQ(bar.sliderTo(), 3'599'000.0);
    EXPECT_DOUBLE_EQ(bar.sliderValue(), 61'000.0);

    // The button follows the player's own reports.
    bar.togglePlay();
    // The fake's play() reports nothing, so this signal is what turns the second toggle into a
    // pause. No report follows that pause, which is why the bar still counts as playing at the
    // end.
    Q_EMIT player.playingChanged(true);
    bar.togglePlay();
    EXPECT_EQ(player.calls, (QStringList{"play", "pause"}));
    EXPECT_TRUE(bar.playing());
}

TEST(VideoControlBar, TheThumbStaysUnderTheFingerUntilTheSeekIsDone) {
    BarTestPlayer player;
    player.duration = 120'000;
    player.position = 10'000;
    VideoControlBarState bar;
    bar.setPlayer(&player);  // current values read on attaching
    EXPECT_EQ(bar.positionText(), "0:10");

    bar.dragStarted(10'000);
    bar.dragMoved(90'400.6);
    player.report(11'000);  // still playing underneath: set aside
    EXPECT_DOUBLE_EQ(bar.sliderValue(), 90'400.6);
    EXPECT_EQ(bar.positionText(), "1:30");

    bar.dragEnded(200'000);  // past the end: clamped
    EXPECT_EQ(player.calls, QStringList{"seek:120000"});
    EXPECT_TRUE(bar.dragging());
    EXPECT_DOUBLE_EQ(bar.sliderValue(), 120'000.0);
    player.seekGate->resolve(true);
    ASSERT_TRUE(qv::test::waitUntil([&] { return !bar.dragging(); }));
    EXPECT_EQ(bar.positionMs(), 120'000);
    // Once the seek is done, reports move the bar again. 119.5 seconds is cut to 1:59, not rounded
    // up to 2:00.
    player.report(119'500);
    EXPECT_EQ(bar.positionText(), "1:59");
}

TEST(VideoControlBar, AnotherPlayerResetsADragAndALateSeekLeavesItAlone) {
    BarTestPlayer first;
    first.duration = 60'000;
    BarTestPlayer second;
    second.duration = 30'000;
    second.position = 5'000;
    VideoControlBarState bar;
    bar.setPlayer(&first);
    bar.dragStarted(1'000);
    auto late = qv::test::start(bar.seekTo(40'000));  // the end of that drag: the seek waits

    bar.setPlayer(&second);
    EXPECT_FALSE(bar.dragging());
    EXPECT_EQ(bar.positionMs(), 5'000);
    EXPECT_EQ(bar.durationText(), "0:30");
    first.seekGate->resolve(true);
    // Without this wait the next check could pass merely because the seek had not resumed yet. Its
    // 40'000 must not replace the second player's 5'000.
    ASSERT_TRUE(qv::test::waitUntil([&] { return late->done; }));
    EXPECT_EQ(bar.positionMs(), 5'000);
    first.report(50'000);  // the old player is no longer heard
    EXPECT_EQ(bar.positionMs(), 5'000);
}

}  // namespace
}  // namespace qv::ui
