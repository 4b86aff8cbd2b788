#pragma once

#include <QString>
#include <optional>

#include "media/voice_player.h"

struct mpv_handle;

namespace qv {

// The voice player's adapter over one libmpv player without video output.
// Events are read on the UI thread (the wake-up callback only posts).
class MpvVoiceAdapter : public VoicePlayerAdapter {
    Q_OBJECT
public:
    // audioOutput: "null" in headless tests; empty: the default output.
    explicit MpvVoiceAdapter(const QString& audioOutput = {});
    ~MpvVoiceAdapter() override;

    QCoro::Task<void> loadUrl(QString url) override;
    QCoro::Task<void> loadFile(QString path) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> stop() override;
    void seek(qint64 positionMs) override;
    std::optional<qint64> durationMs() const override { return durationMs_; }
    bool isPlaying() const override { return playing_; }

private:
    void command(const QList<QByteArray>& args);
    void drainEvents();
    static void wakeup(void* self);

    mpv_handle* mpv_ = nullptr;
    std::optional<qint64> durationMs_;
    bool playing_ = false;
    bool paused_ = true;
    bool loaded_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv

namespace qv {

// The process's voice player over the engine (created on first use).
VoicePlayer& defaultVoicePlayer();

// The boot's engine and voice-player steps: raise when the engine's library
// cannot be loaded.
QCoro::Task<void> initMediaEngine();
QCoro::Task<void> initVoicePlayer();

}  // namespace qv
