#include "ui/media/voice_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

namespace qv::ui {
namespace {

// Records from the system's default input into an AAC file. The desktop
// asks no permission: an input that exists may be used.
class QtVoiceRecorderBackend : public VoiceRecorderBackend {
public:
    QtVoiceRecorderBackend() { session_.setRecorder(&recorder_); }

    bool hasMicrophonePermission(bool) override { return !QMediaDevices::defaultAudioInput().isNull(); }

    QCoro::Task<void> start(QString path, VoiceRecordingConfig config) override {
        input_ = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
        session_.setAudioInput(input_.get());
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder_.setMediaFormat(format);
        recorder_.setAudioBitRate(config.bitRate);
        recorder_.setAudioSampleRate(config.sampleRate);
        recorder_.setAudioChannelCount(config.channels);
        recorder_.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        recorder_.setOutputLocation(QUrl::fromLocalFile(path));
        recorder_.record();
        if (recorder_.error() != QMediaRecorder::NoError) {
            throw std::runtime_error(recorder_.errorString().toStdString());
        }
        path_ = path;
        co_return;
    }

    QCoro::Task<std::optional<QString>> stop() override {
        if (recorder_.recorderState() == QMediaRecorder::StoppedState || !path_) {
            co_return std::nullopt;
        }
        recorder_.stop();
        if (recorder_.recorderState() != QMediaRecorder::StoppedState) {
            auto stopped = qCoro(&recorder_, &QMediaRecorder::recorderStateChanged);
            co_await std::move(stopped);
        }
        const QString local = recorder_.actualLocation().toLocalFile();
        auto path = std::exchange(path_, std::nullopt);
        co_return local.isEmpty() ? path : std::optional<QString>(local);
    }

private:
    QMediaCaptureSession session_;
    QMediaRecorder recorder_;
    std::unique_ptr<QAudioInput> input_;
    std::optional<QString> path_;
};

}  // namespace

VoiceRecorder::VoiceRecorder() = default;

VoiceRecorder& VoiceRecorder::instance() {
    static VoiceRecorder* recorder = new VoiceRecorder();
    return *recorder;
}

const VoiceRecordingConfig& VoiceRecorder::configuration() {
    static const VoiceRecordingConfig config;
    return config;
}

void VoiceRecorder::setBackend(std::unique_ptr<VoiceRecorderBackend> backend) {
    backend_ = std::move(backend);
}

bool VoiceRecorder::hasMicrophonePermission(bool ask) {
    if (!backend_) {
        backend_ = std::make_unique<QtVoiceRecorderBackend>();
    }
    return backend_->hasMicrophonePermission(ask);
}

QCoro::Task<void> VoiceRecorder::start(QString path) {
    if (!backend_) {
        backend_ = std::make_unique<QtVoiceRecorderBackend>();
    }
    auto run = backend_->start(path, configuration());
    co_await std::move(run);
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop() {
    if (!backend_) {
        // No recorder was ever made, so nothing was recorded.
        co_return std::nullopt;
    }
    auto run = backend_->stop();
    co_return co_await std::move(run);
}

QCoro::Task<std::optional<QString>> stopVoiceRecorder() {
    auto run = VoiceRecorder::instance().stop();
    co_return co_await std::move(run);
}

}  // namespace qv::ui
