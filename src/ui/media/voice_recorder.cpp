/*
 * Records a voice message into a file through a replaceable backend, which VoiceRecorder makes on
 * first use unless one was set, and to which it forwards its calls. An environment variable
 * chooses between a Qt Multimedia microphone recorder and a GStreamer pipeline that encodes a
 * tone. In both, start sets path_ once recording has begun, and stop takes it out again, so a stop
 * with no recording gives no path.
 */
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

#include <gst/gst.h>

namespace qv::ui {
namespace {

// Records from the system's default input into an AAC file. The desktop
// asks no permission: an input that exists may be used.
class QtVoiceRecorderBackend : public VoiceRecorderBackend {
public:
    QtVoiceRecorderBackend() { session_.setRecorder(&recorder_); }

    bool hasMicrophonePermission(bool) override { return !QMediaDevices::defaultAudioInput().isNull(); }

    QCoro::Task<void> start(QString path, VoiceRecordingConfig config) override {
        // The default device is looked up at each start, so a change of microphone between
        // recordings is followed.
        input_ = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
        session_.setAudioInput(input_.get());
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder_.setMediaFormat(format);
        recorder_.setAudioBitRate(config.bitRate);
        recorder_.setAudioSampleRate(config.sampleRate);
        recorder_.setAudioChannelCount(config.channels);
        // The bit rate set above counts in this mode; in a constant-quality mode the recorder
        // would go by its quality setting instead.
        recorder_.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        recorder_.setOutputLocation(QUrl::fromLocalFile(path));
        recorder_.record();
        // record() reports trouble through error() and does not throw, so it is turned into an
        // exception for the awaiting caller. path_ is set only past this check.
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
        // Stopping may finish later, once the file is written out. The state is checked first
        // because a recorder that has already stopped would send no further signal to wait for.
        if (recorder_.recorderState() != QMediaRecorder::StoppedState) {
            auto stopped = qCoro(&recorder_, &QMediaRecorder::recorderStateChanged);
            co_await std::move(stopped);
        }
        // The recorder may write to a location other than the one asked for, so its own answer is
        // preferred and the requested path is the fallback.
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
// be played by the other side.
class ToneVoiceRecorderBackend : public VoiceRecorderBackend {
public:
    ~ToneVoiceRecorderBackend() override { release(); }

    bool hasMicrophonePermission(bool) override { return true; }

    QCoro::Task<void> start(QString path, VoiceRecordingConfig config) override {
        // Drops a pipeline left from a start that was never stopped.
        release();
        gst_init_check(nullptr, nullptr, nullptr);
        // The arguments fill rate, channels and bit rate in that order. The live source produces
        // sound at real-time speed, so the recording lasts about as long as the time between start
        // and stop.
        const QByteArray description =
            QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3 ! audioconvert ! audioresample ! "
                           "audio/x-raw,rate=%1,channels=%2 ! voaacenc bitrate=%3 ! mp4mux ! filesink name=sink")
                .arg(config.sampleRate)
                .arg(config.channels)
                .arg(config.bitRate)
                .toUtf8();
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.constData(), &error);
        // The parser can return a partial pipeline together with an error, so release() is needed
        // here as well. The text is copied before the error that owns it is freed.
        if (error) {
            const std::string text = error->message;
            g_error_free(error);
            release();
            throw std::runtime_error(text);
        }
        // The path is set as a property and kept out of the description, where spaces or quotes in
        // it would be parsed as syntax. The lookup returns a new reference, which is given back
        // below.
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
        gst_object_unref(sink);
        // Only an immediate failure is caught here; a state change still in progress counts as
        // started.
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            release();
            throw std::runtime_error("the test tone recorder did not start");
        }
        path_ = path;
        co_return;
    }

    QCoro::Task<std::optional<QString>> stop() override {
        if (!pipeline_ || !path_) {
            co_return std::nullopt;
        }
        // The muxer writes its index on end of stream; bounded, so that a
        // stuck pipeline cannot hold the page.
        gst_element_send_event(pipeline_, gst_event_new_eos());
        GstBus* bus = gst_element_get_bus(pipeline_);
        // This blocks the calling thread for up to five seconds. An error message ends the wait
        // too, and a timeout returns null, hence the check before the unref.
        GstMessage* done = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                      GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (done) gst_message_unref(done);
        gst_object_unref(bus);
        // Going to the null state closes the output file before its path is handed out.
        release();
        co_return std::exchange(path_, std::nullopt);
    }

private:
    // GStreamer requires an element to be in the null state before its last reference goes.
    // Clearing the pointer makes repeated calls harmless, as from stop() and then the destructor.
    void release() {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
    }

    GstElement* pipeline_ = nullptr;
    std::optional<QString> path_;
};

std::unique_ptr<VoiceRecorderBackend> platformVoiceRecorder() {
    // Only the exact value "test" selects the tone; an unset variable or any other value records
    // from the microphone.
    if (qgetenv("QUORVANE_RTC_SOURCES") == "test") {
        return std::make_unique<ToneVoiceRecorderBackend>();
    }
    return std::make_unique<QtVoiceRecorderBackend>();
}

}  // namespace

VoiceRecorder::VoiceRecorder() = default;

VoiceRecorder& VoiceRecorder::instance() {
    // Allocated once and never deleted, so its backend is not torn down among the static objects
    // at process exit.
    static VoiceRecorder* recorder = new VoiceRecorder();
    return *recorder;
}

const VoiceRecordingConfig& VoiceRecorder::configuration() {
    static const VoiceRecordingConfig config;
    return config;
}

void VoiceRecorder::setBackend(std::unique_ptr<VoiceRecorderBackend> backend) {
    // The backend held so far is destroyed here, so set one before a recording starts. After a
    // null one, the next start or permission check makes the platform's own.
    backend_ = std::move(backend);
}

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
    // An exception from the backend's start passes through to whoever awaits this.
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
