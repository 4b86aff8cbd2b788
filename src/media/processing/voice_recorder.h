#pragma once

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// The one recording configuration of voice messages.
struct VoiceRecordingConfig {
    QString encoder = QStringLiteral("aac-lc");
    int bitRate = 128'000;
    int sampleRate = 44'100;
    int channels = 2;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
    bool operator==(const VoiceRecordingConfig&) const = default;
};

// The platform's audio recorder.
class VoiceRecorderBackend {
public:
    virtual ~VoiceRecorderBackend() = default;
    virtual bool hasMicrophonePermission(bool ask) = 0;
    virtual QCoro::Task<void> start(QString path, VoiceRecordingConfig config) = 0;
    // The recorded file, or none when nothing was being recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

// The process's voice recorder over the platform recorder (the default
// audio input; a test tone when QUORVANE_RTC_SOURCES=test). Errors of the
// platform recorder reach the caller as they are. The chat's hold-to-talk
// button drives it.
class VoiceRecorder {
public:
    static VoiceRecorder& instance();
    static const VoiceRecordingConfig& configuration();

    bool hasMicrophonePermission(bool ask = true);
    QCoro::Task<void> start(QString path);
    QCoro::Task<std::optional<QString>> stop();

    // Tests: another platform recorder.
    void setBackend(std::unique_ptr<VoiceRecorderBackend> backend);

private:
    VoiceRecorder();
    std::unique_ptr<VoiceRecorderBackend> backend_;
};

QCoro::Task<std::optional<QString>> stopVoiceRecorder();

}  // namespace qv
