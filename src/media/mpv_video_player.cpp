/*
 * Plays video through one libmpv handle. Commands and property writes go straight to the engine,
 * while its state comes back as events: the wake-up callback posts drainEvents(), which updates
 * the cached fields and emits the signals. With the "libmpv" output, open() parks the file until
 * the view reports that it is attached or unavailable, and play() and pause() meanwhile only
 * change how the parked file will start. The handle belongs to a shared MpvCore, so the engine
 * ends with its last holder.
 */
#include "media/mpv_video_player.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <clocale>
#include <stdexcept>
#include <vector>

#include <mpv/client.h>

#include "media/mpv_library.h"

namespace qv {
namespace {

// These numbers are given to observe_property and come back as reply_userdata in each change
// event, which is how drainEvents() tells the properties apart. They must stay distinct.
constexpr uint64_t kVideoWidth = 1;
constexpr uint64_t kVideoHeight = 2;
constexpr uint64_t kVideoPause = 3;
constexpr uint64_t kTimePos = 4;
constexpr uint64_t kDuration = 5;
constexpr uint64_t kEofReached = 6;

// Passes the arguments as the null-terminated array mpv_command expects. The pointers refer into
// args, which outlives the call. A negative result becomes an exception, so callers decide whether
// a refused command matters.
void videoCommand(mpv_handle* h, const QList<QByteArray>& args) {
    std::vector<const char*> argv;
    for (const QByteArray& a : args) {
        argv.push_back(a.constData());
    }
    argv.push_back(nullptr);
    const int rc = mpv().command(h, argv.data());
    if (rc < 0) {
        throw std::runtime_error(std::string("media engine: ") + mpv().error_string(rc));
    }
}

}  // namespace

MpvCore::~MpvCore() {
    if (!handle_) {
        return;
    }
    mpv_handle* h = handle_;
    // The last holder may be the view's renderer on the scene graph's
    // thread, which must not wait for the engine to wind down.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The handle is captured by value because this object is gone by the time the posted call
        // runs.
        QMetaObject::invokeMethod(
            app, [h] { mpv().terminate_destroy(h); }, Qt::QueuedConnection);
        return;
    }
    mpv().terminate_destroy(h);
}

MpvVideoPlayer::MpvVideoPlayer(const QString& videoOutput, const QString& audioOutput) {
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    // The error text is tested before create is called, since its pointer may be null when loading
    // failed.
    mpv_ = mpvLibrary().error.isEmpty() ? mpv().create() : nullptr;
    if (!mpv_) {
        throw std::runtime_error("the media engine could not be started");
    }
    mpv().set_option_string(mpv_, "vo", videoOutput.toUtf8().constData());
    if (!audioOutput.isEmpty()) {
        mpv().set_option_string(mpv_, "ao", audioOutput.toUtf8().constData());
    }
    mpv().set_option_string(mpv_, "terminal", "no");
    mpv().set_option_string(mpv_, "config", "no");
    // Idle keeps the engine running with no file, so it can start before the first loadfile. With
    // keep-open, a finished file stays loaded and paused on its last frame, which play() relies on
    // to start it over.
    mpv().set_option_string(mpv_, "idle", "yes");
    mpv().set_option_string(mpv_, "pause", "yes");
    mpv().set_option_string(mpv_, "keep-open", "yes");
    mpv().set_option_string(mpv_, "ytdl", "no");
    // Decoding stays in software: no probing of hardware decoder interop
    // (the vendor libraries it looks for are mostly absent).
    mpv().set_option_string(mpv_, "gpu-hwdec-interop", "no");
    // Only network and local files: no playlists, no other protocols.
    mpv().set_option_string(mpv_, "load-unsafe-playlists", "no");
    // The options above are set before this call because some of them only take effect at
    // start-up. A throwing constructor runs no destructor and core_ does not own the handle yet,
    // so it is destroyed by hand.
    if (mpv().initialize(mpv_) < 0) {
        mpv().terminate_destroy(mpv_);
        mpv_ = nullptr;
        throw std::runtime_error("the media engine could not be started");
    }
    core_ = std::make_shared<MpvCore>(mpv_);
    awaitingView_ = videoOutput == QLatin1String("libmpv");
    mpv().observe_property(mpv_, kVideoWidth, "width", MPV_FORMAT_INT64);
    mpv().observe_property(mpv_, kVideoHeight, "height", MPV_FORMAT_INT64);
    mpv().observe_property(mpv_, kVideoPause, "pause", MPV_FORMAT_FLAG);
    mpv().observe_property(mpv_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().observe_property(mpv_, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv().observe_property(mpv_, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv().set_wakeup_callback(mpv_, &MpvVideoPlayer::wakeup, this);
}

MpvVideoPlayer::~MpvVideoPlayer() {
    *alive_ = false;
    if (mpv_) {
        // Cleared first, so that no engine thread calls back with a pointer to a destroyed player.
        mpv().set_wakeup_callback(mpv_, nullptr, nullptr);
        if (viewAttached_) {
            // A view may still hold the engine for its render context: the
            // sound ends with the player all the same.
            const char* stop[] = {"stop", nullptr};
            mpv().command(mpv_, stop);
        }
    }
    // Ends the engine here unless a view still holds its share; then it ends when the view lets
    // go.
    core_.reset();
}

void MpvVideoPlayer::wakeup(void* self) {
    auto* player = static_cast<MpvVideoPlayer*>(self);
    QMetaObject::invokeMethod(
        player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
}

void MpvVideoPlayer::drainEvents() {
    // A slot connected to one of the signals below may delete the player. This copy of the flag
    // outlives it, and the loop tests it before touching any member.
    const auto alive = alive_;
    while (*alive && mpv_) {
        // A timeout of 0 returns at once, so the UI thread does not block. The event's data is
        // valid only until the next wait_event, hence the values are copied out before that.
        mpv_event* event = mpv().wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            return;
        }
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            auto* prop = static_cast<mpv_event_property*>(event->data);
            // A property without a value arrives with another format and no data, so the format is
            // checked before each read.
            if (prop->format == MPV_FORMAT_INT64 &&
                (event->reply_userdata == kVideoWidth || event->reply_userdata == kVideoHeight)) {
                (event->reply_userdata == kVideoWidth ? width_ : height_) = *static_cast<int64_t*>(prop->data);
                // Width and height arrive as separate events. After a load, a width of 1920 alone
                // emits nothing; the height of 1080 that follows emits 1920 by 1080.
                if (width_ > 0 && height_ > 0) {
                    Q_EMIT videoSizeChanged(static_cast<int>(width_), static_cast<int>(height_));
                }
            } else if ((event->reply_userdata == kTimePos || event->reply_userdata == kDuration) &&
                       prop->format == MPV_FORMAT_DOUBLE) {
                // Seconds become whole milliseconds, never below zero: 12.3456 gives 12346.
                // Reports that round to the stored value emit no signal.
                const qint64 ms = std::max<qint64>(0, qRound64(*static_cast<double*>(prop->data) * 1000.0));
                if (event->reply_userdata == kTimePos && ms != positionMs_) {
                    positionMs_ = ms;
                    Q_EMIT positionChanged(ms);
                } else if (event->reply_userdata == kDuration && ms != durationMs_) {
                    durationMs_ = ms;
                    Q_EMIT durationChanged(ms);
                }
            } else if (event->reply_userdata == kEofReached && prop->format == MPV_FORMAT_FLAG) {
                atEnd_ = *static_cast<int*>(prop->data) != 0;
            } else if (event->reply_userdata == kVideoPause && prop->format == MPV_FORMAT_FLAG) {
                const bool playing = *static_cast<int*>(prop->data) == 0;
                if (playing != playing_) {
                    playing_ = playing;
                    Q_EMIT playingChanged(playing);
                }
            }
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            auto* end = static_cast<mpv_event_end_file*>(event->data);
            // A file that was replaced, stopped or played to its end is no error and stays silent.
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                Q_EMIT errorOccurred(QString::fromUtf8(mpv().error_string(end->error)));
            }
        }
    }
}

QCoro::Task<void> MpvVideoPlayer::open(VideoMedia media, bool autoplay) {
    if (awaitingView_) {
        // A second open before the view is ready replaces the first, so only the latest file
        // starts.
        pending_ = PendingOpen{std::move(media), autoplay};
        co_return;
    }
    load(media, autoplay);
}

void MpvVideoPlayer::load(const VideoMedia& media, bool autoplay) {
    QByteArray fields;
    for (auto it = media.headers.constBegin(); it != media.headers.constEnd(); ++it) {
        if (!fields.isEmpty()) {
            fields += ',';
        }
        fields += (it.key() + QStringLiteral(": ") + it.value()).toUtf8();
    }
    // Written even when there are no headers, so those of the previous file are not sent with this
    // one. Two headers become "A: 1,B: 2".
    mpv().set_property_string(mpv_, "http-header-fields", fields.constData());
    // Zeroed so that the new file's width is not paired with the old one's height.
    width_ = 0;
    height_ = 0;
    atEnd_ = false;
    videoCommand(mpv_, {"loadfile", media.uri.toUtf8(), "replace"});
    // Reached only when loadfile was accepted, as videoCommand() throws otherwise and leaves the
    // pause state alone.
    mpv().set_property_string(mpv_, "pause", autoplay ? "no" : "yes");
}

void MpvVideoPlayer::videoViewAttached() {
    viewAttached_ = true;
    awaitingView_ = false;
    startPending();
}

void MpvVideoPlayer::videoViewUnavailable() {
    if (!awaitingView_) {
        return;
    }
    awaitingView_ = false;
    mpv().set_property_string(mpv_, "vo", "null");
    startPending();
}

void MpvVideoPlayer::startPending() {
    if (!pending_) {
        return;
    }
    const PendingOpen next = std::move(*pending_);
    // Emptied before loading, so a slot that reacts to a failure by calling open() or play() does
    // not meet the old request.
    pending_.reset();
    try {
        load(next.media, next.autoplay);
    } catch (const std::exception& e) {
        // The view's calls have no task that could carry the exception, so the failure goes out as
        // a signal.
        Q_EMIT errorOccurred(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> MpvVideoPlayer::play() {
    if (pending_) {
        pending_->autoplay = true;
        co_return;
    }
    // A file kept open at its end holds its last frame: playing it again
    // starts it over, as the play button promises.
    if (atEnd_) {
        try {
            videoCommand(mpv_, {"seek", "0", "absolute+exact"});
        } catch (const std::exception&) {
            co_return;  // nothing open to start over
        }
    }
    mpv().set_property_string(mpv_, "pause", "no");
    co_return;
}

QCoro::Task<void> MpvVideoPlayer::pause() {
    if (pending_) {
        pending_->autoplay = false;
        co_return;
    }
    mpv().set_property_string(mpv_, "pause", "yes");
    co_return;
}

QCoro::Task<void> MpvVideoPlayer::seek(qint64 positionMs) {
    if (!mpv_ || pending_) {
        co_return;
    }
    // The engine takes seconds: 1234 ms is sent as "1.234", and a negative position as "0.000".
    const QByteArray seconds =
        QByteArray::number(static_cast<double>(std::max<qint64>(0, positionMs)) / 1000.0, 'f', 3);
    try {
        videoCommand(mpv_, {"seek", seconds, "absolute+exact"});
    } catch (const std::exception&) {
        co_return;  // nothing open to seek in
    }
    // The target is stored at once, so readers need not wait for the engine's own report.
    positionMs_ = std::max<qint64>(0, positionMs);
    Q_EMIT positionChanged(positionMs_);
}

QCoro::Task<void> MpvVideoPlayer::setVolume(double volume) {
    // A volume of 0.5 becomes 50 on the engine's percent scale.
    double v = volume * 100.0;
    mpv().set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &v);
    co_return;
}

}  // namespace qv
