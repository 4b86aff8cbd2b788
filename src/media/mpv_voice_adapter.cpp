#include "media/mpv_voice_adapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <clocale>
#include <stdexcept>
#include <vector>

#include <mpv/client.h>

#include "media/media_engine_check.h"
#include "media/mpv_library.h"

#include "core/sdk/sdk_paths.h"

namespace qv {
namespace {

constexpr uint64_t kMpvTimePos = 1;
constexpr uint64_t kMpvDuration = 2;
constexpr uint64_t kMpvPause = 3;

mpv_handle* mpvCreateConfigured(const QString& audioOutput) {
    if (!mpvLibrary().error.isEmpty()) {
        return nullptr;
    }
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* h = mpv().create();
    if (!h) {
        return nullptr;
    }
    mpv().set_option_string(h, "vo", "null");
    mpv().set_option_string(h, "video", "no");
    mpv().set_option_string(h, "terminal", "no");
    mpv().set_option_string(h, "config", "no");
    mpv().set_option_string(h, "idle", "yes");
    mpv().set_option_string(h, "pause", "yes");
    mpv().set_option_string(h, "keep-open", "no");
    if (!audioOutput.isEmpty()) {
        mpv().set_option_string(h, "ao", audioOutput.toUtf8().constData());
    }
    if (mpv().initialize(h) < 0) {
        mpv().terminate_destroy(h);
        return nullptr;
    }
    return h;
}

}  // namespace

MpvVoiceAdapter::MpvVoiceAdapter(const QString& audioOutput) {
    mpv_ = mpvCreateConfigured(audioOutput);
    if (!mpv_) {
        throw std::runtime_error("the media engine could not be started");
    }
    mpv().observe_property(mpv_, kMpvTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().observe_property(mpv_, kMpvDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv().observe_property(mpv_, kMpvPause, "pause", MPV_FORMAT_FLAG);
    mpv().set_wakeup_callback(mpv_, &MpvVoiceAdapter::wakeup, this);
}

MpvVoiceAdapter::~MpvVoiceAdapter() {
    *alive_ = false;
    if (mpv_) {
        mpv().set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv().terminate_destroy(mpv_);
    }
}

void MpvVoiceAdapter::wakeup(void* self) {
    // Called on a thread of the engine: only post to the adapter's thread.
    auto* adapter = static_cast<MpvVoiceAdapter*>(self);
    QMetaObject::invokeMethod(
        adapter, [adapter] { adapter->drainEvents(); }, Qt::QueuedConnection);
}

void MpvVoiceAdapter::command(const QList<QByteArray>& args) {
    std::vector<const char*> argv;
    for (const QByteArray& a : args) {
        argv.push_back(a.constData());
    }
    argv.push_back(nullptr);
    const int rc = mpv().command(mpv_, argv.data());
    if (rc < 0) {
        throw std::runtime_error(std::string("media engine: ") + mpv().error_string(rc));
    }
}

void MpvVoiceAdapter::drainEvents() {
    while (mpv_) {
        mpv_event* event = mpv().wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            return;
        }
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            auto* prop = static_cast<mpv_event_property*>(event->data);
            if (event->reply_userdata == kMpvDuration) {
                durationMs_ = prop->format == MPV_FORMAT_DOUBLE
                                  ? std::optional<qint64>(static_cast<qint64>(*static_cast<double*>(prop->data) * 1000))
                                  : std::nullopt;
            } else if (event->reply_userdata == kMpvPause && prop->format == MPV_FORMAT_FLAG) {
                paused_ = *static_cast<int*>(prop->data) != 0;
                playing_ = loaded_ && !paused_;
            } else if (event->reply_userdata == kMpvTimePos && prop->format == MPV_FORMAT_DOUBLE) {
                const auto ms = static_cast<qint64>(*static_cast<double*>(prop->data) * 1000);
                const auto alive = alive_;
                Q_EMIT positionChanged(ms);
                if (!*alive) {
                    return;
                }
            }
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            loaded_ = true;
            playing_ = !paused_;
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            auto* end = static_cast<mpv_event_end_file*>(event->data);
            // A source replaced or stopped by this adapter ends with "stop",
            // possibly after the next source was loaded: only the end of a
            // source or its failure changes the state.
            if (end->reason != MPV_END_FILE_REASON_EOF && end->reason != MPV_END_FILE_REASON_ERROR) {
                continue;
            }
            loaded_ = false;
            playing_ = false;
            if (end->reason == MPV_END_FILE_REASON_EOF) {
                const auto alive = alive_;
                Q_EMIT completedPlayback();
                if (!*alive) {
                    return;
                }
            }
        }
    }
}

QCoro::Task<void> MpvVoiceAdapter::loadUrl(QString url) {
    durationMs_.reset();
    command({"loadfile", url.toUtf8(), "replace"});
    loaded_ = true;
    co_return;
}

QCoro::Task<void> MpvVoiceAdapter::loadFile(QString path) {
    durationMs_.reset();
    command({"loadfile", path.toUtf8(), "replace"});
    loaded_ = true;
    co_return;
}

QCoro::Task<void> MpvVoiceAdapter::play() {
    mpv().set_property_string(mpv_, "pause", "no");
    paused_ = false;
    playing_ = loaded_;
    co_return;
}

QCoro::Task<void> MpvVoiceAdapter::pause() {
    mpv().set_property_string(mpv_, "pause", "yes");
    paused_ = true;
    playing_ = false;
    co_return;
}

QCoro::Task<void> MpvVoiceAdapter::stop() {
    mpv().set_property_string(mpv_, "pause", "yes");
    command({"stop"});
    paused_ = true;
    playing_ = false;
    loaded_ = false;
    co_return;
}

void MpvVoiceAdapter::seek(qint64 positionMs) {
    const QByteArray seconds = QByteArray::number(static_cast<double>(positionMs) / 1000.0, 'f', 3);
    try {
        command({"seek", seconds, "absolute"});
    } catch (...) {
        // A seek before the source is ready is dropped.
    }
}

}  // namespace qv

namespace qv {

VoicePlayer& defaultVoicePlayer() {
    static VoicePlayer* player = [] {
        VoicePlayerOptions options;
        // With the test devices of QUORVANE_RTC_SOURCES=test the sound goes
        // nowhere, timed as if it were heard: a machine without a sound card
        // still plays a voice through to its end.
        const QString output = qgetenv("QUORVANE_RTC_SOURCES") == "test" ? QStringLiteral("null") : QString();
        options.playerFactory = [output] { return std::make_unique<MpvVoiceAdapter>(output); };
        options.ownFolders = {supportDirectory(), temporaryDirectory(), documentsDirectory()};
        return new VoicePlayer(options);
    }();
    return *player;
}

QCoro::Task<void> initMediaEngine() {
    // Only checked here, in a helper process beside this program, and once
    // per installed engine (media_engine_check.h). The engine is loaded in
    // this process and started by the first voice or video played.
    QString noteFile;
    try {
        const QString folder = cacheDirectory();
        if (QDir().mkpath(folder)) {
            noteFile = QDir(folder).filePath(QStringLiteral("media_engine_check"));
        }
    } catch (...) {
        noteFile.clear();  // no cache folder: check with the helper each time
    }
    const QString helper =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorvane-media-check"));
    const QString error = checkMediaEngine(helper, noteFile);
    if (!error.isEmpty()) {
        throw std::runtime_error(error.toStdString());
    }
    co_return;
}

QCoro::Task<void> initVoicePlayer() {
    defaultVoicePlayer();
    co_return;
}

}  // namespace qv
