/*
 * Opens the file in a short-lived player without playing it and waits for a shared answer, which
 * is settled by the first usable size signal or by the timer. The player is then handed to the
 * event loop for deletion.
 */
#include "media/video_size_probe.h"

#include "core/base/clock.h"
#include "core/net/shared_flight.h"
#include "media/mpv_video_player.h"
#include "media/video_playback.h"

namespace qv {

QCoro::Task<VideoDimensions> probeVideoDimensions(QString path,
                                                  std::function<std::unique_ptr<VideoPlayer>()> makePlayer,
                                                  qint64 boundMs) {
    std::unique_ptr<VideoPlayer> player =
        makePlayer ? makePlayer() : std::make_unique<MpvVideoPlayer>(QStringLiteral("null"), QStringLiteral("null"));
    auto answer = std::make_shared<SharedFlight<VideoDimensions>>();
    auto settled = std::make_shared<bool>(false);
    const auto settle = [answer, settled](VideoDimensions size) {
        // The size signal can repeat and the timer can fire as well; only the first of them
        // resolves the answer.
        if (!*settled) {
            *settled = true;
            answer->resolve(size);
        }
    };
    // Connected before open, so that a size reported during opening is not missed.
    QObject::connect(player.get(), &VideoPlayer::videoSizeChanged, player.get(), [settle](int width, int height) {
        if (width > 0 && height > 0) {
            settle({double(width), double(height)});
        }
    });
    Timer bound = Clock::instance().singleShot(boundMs, [settle] { settle({720, 1280}); });
    auto opening = player->open({path, {}}, false);
    co_await std::move(opening);
    const VideoDimensions size = co_await answer->wait();
    bound.cancel();
    // The answer may have come from inside the player's own signal.
    player.release()->deleteLater();
    co_return size;
}

}  // namespace qv
