#pragma once

#include <QString>
#include <memory>

#include "media/video_playback.h"

struct mpv_handle;

namespace qv {

// A video player over one libmpv player. Events are read on the UI thread
// (the engine's wake-up callback only posts). The picture goes to the
// given video output ("null" in headless tests).
class MpvVideoPlayer : public VideoPlayer {
    Q_OBJECT
public:
    explicit MpvVideoPlayer(const QString& videoOutput = QStringLiteral("libmpv"),
                            const QString& audioOutput = {});
    ~MpvVideoPlayer() override;

    QCoro::Task<void> open(VideoMedia media, bool autoplay) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> setVolume(double volume) override;

    mpv_handle* handle() const { return mpv_; }

private:
    void drainEvents();
    static void wakeup(void* self);

    mpv_handle* mpv_ = nullptr;
    qint64 width_ = 0;
    qint64 height_ = 0;
    bool playing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
