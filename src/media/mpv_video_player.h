#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "media/video_playback.h"

struct mpv_handle;

namespace qv {

// One engine instance. Shared between its player and the view that draws
// its picture: the view's render context must be released before the
// engine ends, and the view may let go of it after the player is gone.
class MpvCore {
public:
    explicit MpvCore(mpv_handle* handle) : handle_(handle) {}
    ~MpvCore();
    MpvCore(const MpvCore&) = delete;
    MpvCore& operator=(const MpvCore&) = delete;

    mpv_handle* handle() const { return handle_; }

private:
    mpv_handle* handle_;
};

// A video player over one libmpv player. Events are read on the UI thread
// (the engine's wake-up callback only posts). The picture goes to the
// given video output ("null" in headless tests). With the "libmpv" output
// the picture is drawn by a view (VideoSurface): a file opened before the
// view has its render context waits for it, since the engine would
// otherwise start the file without any picture.
class MpvVideoPlayer : public VideoPlayer {
    Q_OBJECT
public:
    explicit MpvVideoPlayer(const QString& videoOutput = QStringLiteral("libmpv"), const QString& audioOutput = {});
    ~MpvVideoPlayer() override;

    QCoro::Task<void> open(VideoMedia media, bool autoplay) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> setVolume(double volume) override;
    qint64 positionMs() const override { return positionMs_; }
    qint64 durationMs() const override { return durationMs_; }
    bool isPlaying() const override { return playing_; }
    QCoro::Task<void> seek(qint64 positionMs) override;

    mpv_handle* handle() const { return core_ ? core_->handle() : nullptr; }
    const std::shared_ptr<MpvCore>& core() const { return core_; }
    // The picture needs a view's render context before a file can start.
    bool drawsThroughView() const { return awaitingView_ || viewAttached_; }
    bool hasPendingOpen() const { return pending_.has_value(); }

    // Called by the view on the UI thread. attached: its render context
    // exists, a waiting file starts. Unavailable (no OpenGL scene graph):
    // the picture is dropped and a waiting file starts with sound only.
    void videoViewAttached();
    void videoViewUnavailable();

private:
    struct PendingOpen {
        VideoMedia media;
        bool autoplay = false;
    };
    void load(const VideoMedia& media, bool autoplay);
    void startPending();
    void drainEvents();
    static void wakeup(void* self);

    std::shared_ptr<MpvCore> core_;
    mpv_handle* mpv_ = nullptr;
    qint64 width_ = 0;
    qint64 height_ = 0;
    bool playing_ = false;
    bool atEnd_ = false;  // the file is kept open at its end
    qint64 positionMs_ = 0;
    qint64 durationMs_ = 0;
    bool awaitingView_ = false;
    bool viewAttached_ = false;
    std::optional<PendingOpen> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
