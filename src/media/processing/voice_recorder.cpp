/*
 * Runs voice recording through one process-wide object that forwards to a replaceable backend.
 * Unless one was set, the backend is chosen at first use by an environment variable: Qt's recorder
 * on the default input, or a gst-launch-1.0 child process that encodes a tone. Both remember the
 * path once start has succeeded, and stop hands a recording out once and then forgets it. A failed
 * start throws, which the caller sees on awaiting the task. The backend's start and stop are
 * coroutines inside that object, so it must not be replaced while one is pending.
 */
#include "media/processing/voice_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QProcess>
#include <QUrl>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include <qcoro/qcoroprocess.h>

#include <csignal>
#include <sys/types.h>

namespace qv {
namespace {

// Records from the system's default input into an AAC file. The desktop
// asks no permission: an input that exists may be used.
class QtVoiceRecorderBackend : public VoiceRecorderBackend {
public:
    QtVoiceRecorderBackend() { session_.setRecorder(&recorder_); }

    // The ask flag changes nothing here: a null default device, meaning no input, is the one
    // reason for false.
    bool hasMicrophonePermission(bool) override { return !QMediaDevices::defaultAudioInput().isNull(); }

    QCoro::Task<void> start(QString path, VoiceRecordingConfig config) override {
        // The session just points to the input, so this object has to own it for as long as it
        // records.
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
        // record() reports a failure through the error state, not by throwing. path_ is set after
        // this check, so a failed start stores no new path.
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
        // Stopping may complete later, while the file is being finished. The state is tested first
        // because a change that has already happened is not signalled again, and the await would
        // then hang.
        if (recorder_.recorderState() != QMediaRecorder::StoppedState) {
            auto stopped = qCoro(&recorder_, &QMediaRecorder::recorderStateChanged);
            co_await std::move(stopped);
        }
        // The recorder may have written to another place than asked, for instance with an
        // extension added, so its own location wins and the requested path is the fallback.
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

// Records a steady tone instead of a microphone, as the real-time engine's
// test sources do (QUORVANE_RTC_SOURCES=test): the file is a real AAC-LC
// recording of the fixed configuration, so that a test's voice message can
// be played by the other side. The pipeline runs in its own process, so the
// client maps no media library until a call or a device page needs one.
class ToneVoiceRecorderBackend : public VoiceRecorderBackend {
public:
    ~ToneVoiceRecorderBackend() override { release(); }

    bool hasMicrophonePermission(bool) override { return true; }

    QCoro::Task<void> start(QString path, VoiceRecordingConfig config) override {
        // One process_ holds one pipeline, so an earlier one is ended before the new one starts.
        release();
        const QString caps =
            QStringLiteral("audio/x-raw,rate=%1,channels=%2").arg(config.sampleRate).arg(config.channels);
        process_ = std::make_unique<QProcess>();
        // Pipeline errors appear in the client's own error output, while normal output is dropped.
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setStandardOutputFile(QProcess::nullDevice());
        // One argument per word: the path is never parsed as pipeline text.
        process_->start(QStringLiteral("gst-launch-1.0"), {QStringLiteral("-e"),
                                                           QStringLiteral("-q"),
                                                           QStringLiteral("audiotestsrc"),
                                                           QStringLiteral("is-live=true"),
                                                           QStringLiteral("wave=sine"),
                                                           QStringLiteral("freq=440"),
                                                           QStringLiteral("volume=0.3"),
                                                           QStringLiteral("!"),
                                                           QStringLiteral("audioconvert"),
                                                           QStringLiteral("!"),
                                                           QStringLiteral("audioresample"),
                                                           QStringLiteral("!"),
                                                           caps,
                                                           QStringLiteral("!"),
                                                           QStringLiteral("voaacenc"),
                                                           QStringLiteral("bitrate=%1").arg(config.bitRate),
                                                           QStringLiteral("!"),
                                                           QStringLiteral("mp4mux"),
                                                           QStringLiteral("!"),
                                                           QStringLiteral("filesink"),
                                                           QStringLiteral("location=") + path});
        auto started = qCoro(process_.get()).waitForStarted(std::chrono::seconds(5));
        if (!co_await std::move(started)) {
            // The error text is copied first, since release() destroys the process that holds it.
            const std::string text = process_->errorString().toStdString();
            release();
            throw std::runtime_error("the test tone recorder did not start: " + text);
        }
        path_ = path;
    }

    QCoro::Task<std::optional<QString>> stop() override {
        if (!process_ || !path_) {
            co_return std::nullopt;
        }
        // An interrupt makes the pipeline end its stream, so the muxer writes
        // its index; bounded, so that a stuck recorder cannot hold the page.
        ::kill(static_cast<pid_t>(process_->processId()), SIGINT);
        auto finished = qCoro(process_.get()).waitForFinished(std::chrono::seconds(5));
        // This wait suspends instead of blocking, so the event loop keeps running; a process still
        // alive afterwards is killed by release().
        co_await std::move(finished);
        release();
        co_return std::exchange(path_, std::nullopt);
    }

private:
    void release() {
        // Unlike the wait in stop(), this one blocks, for up to a second: the destructor comes
        // through here too and cannot suspend.
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(1000);
        }
        // path_ is left alone, because stop() still hands it out after this call.
        process_.reset();
    }

    std::unique_ptr<QProcess> process_;
    std::optional<QString> path_;
};

std::unique_ptr<VoiceRecorderBackend> platformVoiceRecorder() {
    if (qgetenv("QUORVANE_RTC_SOURCES") == "test") {
        return std::make_unique<ToneVoiceRecorderBackend>();
    }
    return std::make_unique<QtVoiceRecorderBackend>();
}

}  // namespace

VoiceRecorder::VoiceRecorder() = default;

VoiceRecorder& VoiceRecorder::instance() {
    // Never deleted, so the recorder is not torn down during static destruction at exit, when Qt's
    // own objects may already be gone.
    static VoiceRecorder* recorder = new VoiceRecorder();
    return *recorder;
}

const VoiceRecordingConfig& VoiceRecorder::configuration() {
    static const VoiceRecordingConfig config;
    return config;
}

// The previous backend is destroyed here. Passing null makes the next permission check or start
// create the platform recorder again.
void VoiceRecorder::setBackend(std::unique_ptr<VoiceRecorderBackend> backend) { backend_ = std::move(backend); }

bool VoiceRecorder::hasMicrophonePermission(bool ask) {
    if (!backend_) {
        backend_ = platformVoiceRecorder();
    }
    return backend_->hasMicrophonePermission(ask);
}

QCoro::Task<void> VoiceRecorder::start(QString path) {
    if (!backend_) {
        backend_ = platformVoiceRecorder();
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

}  // namespace qv
