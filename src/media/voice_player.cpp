/*
 * Plays one voice at a time through a single adapter, from files on disk. A toggle gets its source
 * through setSource and cachedFileFor, which looks at remembered files, the cache folder and
 * downloads under way before it starts a new one; the adapter's position and completion signals
 * then drive the published state until markCompleted. Coroutines keep a copy of alive_ and check
 * it after a wait before touching members, since the player may be destroyed meanwhile, and tap_
 * lets a newer toggle overrule one still waiting.
 */
#include "media/voice_player.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "core/base/spawn.h"
#include "core/sdk/sdk_paths.h"
#include "media/cache_folder_limit.h"
#include "media/media_transfer_service.h"

namespace qv {

QString voiceCacheDirectory() { return QDir(supportDirectory()).filePath(QStringLiteral("voice_cache")); }

bool isLocalVoiceSource(const QString& text) {
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("file://"));
}

QString stripFileScheme(const QString& text) { return text.startsWith(QLatin1String("file://")) ? text.mid(7) : text; }

// Looks at the lower-cased path alone, so a query does not hide the ending: "/a/V.MP3?x=1" gives
// ".mp3". A URL that strict parsing rejects is cut at its first question mark instead, and an
// unlisted ending gives ".aac".
QString voiceFileExtension(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    const QString path = (u.isValid() ? u.path() : url.section(QLatin1Char('?'), 0, 0)).toLower();
    for (const char* ext : {".m4a", ".aac", ".mp3", ".wav", ".webm", ".ogg"}) {
        if (path.endsWith(QLatin1String(ext))) {
            return QString::fromLatin1(ext);
        }
    }
    return QStringLiteral(".aac");
}

// Fills in the options left empty, except playerFactory, which gets no default here and is called
// by ensurePlayer.
VoicePlayer::VoicePlayer(VoicePlayerOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (!options_.cacheDirectory) {
        options_.cacheDirectory = [] { return voiceCacheDirectory(); };
    }
    if (!options_.download) {
        options_.download = [](QString url, QString path) -> QCoro::Task<void> {
            auto service = MediaTransferService::create();
            auto run = service->downloadFile(url, path, {}, {}, MediaKind::voice);
            co_await std::move(run);
        };
    }
    if (!options_.log.warn) {
        options_.log = SdkLogHandle::create();
    }
}

// Coroutines still suspended share this flag and read it when they resume; the members are gone by
// then.
VoicePlayer::~VoicePlayer() { *alive_ = false; }

// A log that throws must not break playback, so its exceptions end here.
void VoicePlayer::warn(const QString& category, const QString& message) {
    try {
        options_.log.warn(category, message, {});
    } catch (...) {
    }
}

// An equal state is not announced again. The new one is stored before the signal, so a slot that
// reads the player already sees it.
void VoicePlayer::publish(VoicePlaybackState state) {
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    Q_EMIT stateChanged(state_);
}

VoicePlayerAdapter* VoicePlayer::ensurePlayer() {
    if (!adapter_) {
        adapter_ = options_.playerFactory();
    }
    return adapter_.get();
}

void VoicePlayer::rememberLocalFile(const QString& url, const QString& path) { localFiles_.insert(url, path); }

QCoro::Task<void> VoicePlayer::toggle(QString url) {
    const auto alive = alive_;
    // Each toggle takes a new number; one that resumes and finds tap_ moved on leaves the player
    // to the later tap.
    const quint64 tap = ++tap_;
    VoicePlayerAdapter* adapter = ensurePlayer();
    if (currentUrl_ == url && adapter->isPlaying()) {
        // A paused voice sends no end, and a watchdog left running would mark it completed.
        watchdog_.cancel();
        auto pause = adapter->pause();
        co_await std::move(pause);
        if (!*alive) {
            co_return;
        }
        publish({url, false, state_.progress, false});
        co_return;
    }
    // The current voice is not playing, whether paused or finished: it is stopped and its source
    // loaded anew.
    if (currentUrl_ == url) {
        auto stop = adapter->stop();
        co_await std::move(stop);
        if (!*alive) {
            co_return;
        }
        auto set = setSource(adapter, url, true);
        const bool ok = co_await std::move(set);
        if (!*alive || !ok) {
            co_return;
        }
    } else {
        // The old voice's signals are cut off before the stop, because onPosition publishes under
        // currentUrl_, which still names that voice until the new source is loaded.
        detachListeners();
        auto stop = adapter->stop();
        co_await std::move(stop);
        if (!*alive) {
            co_return;
        }
        // The last field is true only here, while the new voice's source is being obtained.
        publish({url, false, 0.0, true});
        auto set = setSource(adapter, url, false);
        const bool ok = co_await std::move(set);
        if (!*alive || !ok || tap != tap_) {
            co_return;  // failed, or a later tap took the player over meanwhile
        }
        currentUrl_ = url;
        publish({url, false, 0.0, false});
        attachListeners(adapter);
    }
    // Both must be reset before play: onPosition ignores everything while completed_ is set, and a
    // first position near 0 measured against the old one could pass for a backward jump.
    completed_ = false;
    lastPositionMs_ = 0;
    watchdog_.cancel();
    // setSource compares the tap numbers only before loading, so a tap made during a replay's load
    // is noticed here.
    if (tap != tap_) {
        co_return;
    }
    auto play = adapter->play();
    co_await std::move(play);
    if (!*alive || tap != tap_) {
        co_return;
    }
    publish({url, true, state_.progress, false});
}

// Answers true once the adapter has loaded the file. False means the failure was already
// published, a later tap took over or the player is gone, so the caller just returns.
QCoro::Task<bool> VoicePlayer::setSource(VoicePlayerAdapter* adapter, QString url, bool replay) {
    const auto alive = alive_;
    const quint64 tap = tap_;
    std::optional<QString> source;
    try {
        auto find = cachedFileFor(url);
        source = co_await std::move(find);
    } catch (...) {
        source.reset();
    }
    if (!*alive || tap != tap_) {
        co_return false;  // a later tap has the player now
    }
    std::exception_ptr failure;
    try {
        // A voice plays only from a file: the cached download of its URL
        // (bounded and checked against the sender URL policy), or this
        // device's own copy. A URL whose download failed is never handed to
        // the player to fetch by itself, and a local path named by a voice
        // received from someone else is refused.
        if (!source) {
            // Thrown inside the try, so that a missing source is reported the same way as a file
            // the adapter cannot load.
            throw std::runtime_error(isLocalVoiceSource(url) ? "local voice source refused" : "voice download failed");
        }
        bool broken = false;
        try {
            auto load = adapter->loadFile(stripFileScheme(*source));
            co_await std::move(load);
        } catch (...) {
            // A damaged download in the cache is dropped and fetched once
            // more; this device's own file is not touched.
            if (!isDownloadedVoice(*source)) {
                throw;
            }
            // A coroutine may not co_await inside a catch handler, so the flag carries the retry
            // out of it.
            broken = true;
        }
        if (broken) {
            // Both the file and its remembered path must go first, or cachedFileFor would answer
            // with the same damaged copy.
            QFile::remove(*source);
            localFiles_.remove(url);
            auto again = cachedFileFor(url);
            const std::optional<QString> fresh = co_await std::move(again);
            if (!*alive) {
                co_return false;
            }
            if (!fresh) {
                throw std::runtime_error("voice download failed");
            }
            auto reload = adapter->loadFile(*fresh);
            co_await std::move(reload);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return false;
    }
    if (!failure) {
        co_return true;
    }
    warn(QStringLiteral("VoicePlayback"), (replay ? QStringLiteral("[VoicePlayer] replay setSource error: ")
                                                  : QStringLiteral("[VoicePlayer] setSource error: ")) +
                                              describeException(failure));
    publish({url, false, 0.0, false});
    Q_EMIT playbackFailed(url);
    co_return false;
}

// Only files directly in the cache folder count, not those in its subfolders.
bool VoicePlayer::isDownloadedVoice(const QString& path) const {
    const QString dir = QDir(options_.cacheDirectory()).absolutePath();
    return QFileInfo(path).absolutePath() == dir;
}

// Finds the file to play for a URL, the cheapest way first; null means a refused local path or a
// failed download.
QCoro::Task<std::optional<QString>> VoicePlayer::cachedFileFor(QString url) {
    if (auto it = localFiles_.constFind(url); it != localFiles_.constEnd()) {
        // A remembered file may have been deleted since; its entry is then dropped and the search
        // goes on.
        if (QFileInfo::exists(*it)) {
            co_return *it;
        }
        localFiles_.remove(url);
    }
    if (isLocalVoiceSource(url)) {
        if (isAcceptableLocalMediaSource(url, true, options_.ownFolders)) {
            // Returned as it came, scheme included, which is why setSource strips the scheme
            // before loading.
            co_return url;
        }
        co_return std::nullopt;
    }
    const QString dir = options_.cacheDirectory();
    QDir().mkpath(dir);
    cacheBudget(dir).startUp();
    // The name depends on the URL alone, 32 hex digits and the extension, so a later run finds the
    // same file again.
    const QString path = QDir(dir).filePath(
        QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex()) +
        voiceFileExtension(url));
    // The size is 0 for a missing file too, so this one test also sends an empty leftover to be
    // downloaded again.
    if (QFileInfo(path).size() > 0) {
        touchCacheEntry(path);
        localFiles_.insert(url, path);
        co_return path;
    }
    if (auto it = pendingDownloads_.constFind(url); it != pendingDownloads_.constEnd()) {
        // The local copy keeps the flight alive while waiting, since the first caller removes the
        // entry from the hash.
        std::shared_ptr<SharedFlight<std::optional<QString>>> flight = *it;
        auto result = co_await flight->wait();
        co_return result;
    }
    auto flight = std::make_shared<SharedFlight<std::optional<QString>>>();
    // Registered before the download starts, so that a prefetch and a tap for the same URL share
    // one download.
    pendingDownloads_.insert(url, flight);
    const auto alive = alive_;
    auto run = downloadToCache(url, path);
    const std::optional<QString> result = co_await std::move(run);
    if (*alive) {
        pendingDownloads_.remove(url);
    }
    // Resolved even when the player is gone, or the other callers would wait for ever. They get
    // the result without touching members.
    flight->resolve(result);
    co_return result;
}

QCoro::Task<std::optional<QString>> VoicePlayer::downloadToCache(QString url, QString path) {
    const auto alive = alive_;
    try {
        auto get = options_.download(url, path);
        co_await std::move(get);
    } catch (...) {
        if (*alive) {
            warn(QStringLiteral("VoicePlayback"),
                 QStringLiteral("[VoicePlayer] cache download error: ") + describeException(std::current_exception()));
        }
        co_return std::nullopt;
    }
    // A download that ends without an error but leaves an empty file counts as failed.
    if (!*alive || QFileInfo(path).size() <= 0) {
        co_return std::nullopt;
    }
    cacheBudget(QFileInfo(path).absolutePath()).added(path);
    localFiles_.insert(url, path);
    co_return path;
}

// The folder matters on the first call only; later calls get the same budget whatever they pass.
CacheFolderBudget& VoicePlayer::cacheBudget(const QString& dir) {
    if (!budget_) {
        budget_ = std::make_unique<CacheFolderBudget>(dir, options_.cacheMaxBytes);
    }
    return *budget_;
}

// Leaves tap_ alone, so the voice now playing is not disturbed; a later toggle finds the file
// remembered.
QCoro::Task<void> VoicePlayer::prefetch(QString url) {
    auto find = cachedFileFor(url);
    co_await std::move(find);
}

void VoicePlayer::attachListeners(VoicePlayerAdapter* adapter) {
    detachListeners();
    positionConn_ = connect(adapter, &VoicePlayerAdapter::positionChanged, this, [this](qint64 ms) { onPosition(ms); });
    completionConn_ = connect(adapter, &VoicePlayerAdapter::completedPlayback, this, [this] { markCompleted(); });
}

void VoicePlayer::detachListeners() {
    disconnect(positionConn_);
    disconnect(completionConn_);
}

void VoicePlayer::onPosition(qint64 posMs) {
    if (completed_ || !adapter_) {
        return;
    }
    const std::optional<qint64> totalMs = adapter_->durationMs();
    const bool playing = adapter_->isPlaying();
    warn(QStringLiteral("VoiceDbg"), QStringLiteral("pos=%1 total=%2 playing=%3 last=%4")
                                         .arg(posMs)
                                         .arg(totalMs ? QString::number(*totalMs) : QStringLiteral("null"))
                                         .arg(playing ? QStringLiteral("true") : QStringLiteral("false"))
                                         .arg(lastPositionMs_));
    // Without a known length there is no progress to publish and no end to detect.
    if (!totalMs || *totalMs <= 0) {
        return;
    }
    // Besides reaching the length, a playing voice whose position falls back by kBackwardJumpMs or
    // more has started over, which also counts as its end.
    if (posMs >= *totalMs || (playing && lastPositionMs_ - posMs >= kBackwardJumpMs)) {
        markCompleted();
        return;
    }
    lastPositionMs_ = posMs;
    const double progress = std::clamp(static_cast<double>(posMs) / static_cast<double>(*totalMs), 0.0, 1.0);
    publish({currentUrl_.value_or(QString()), playing, progress, false});
    // Covers a player that never reports its end. With a length of 5000 ms, position 4000 gives
    // 0.8 and sets the watchdog, while 3900 gives 0.78 and does not.
    if (progress >= 0.8) {
        watchdog_ = Clock::instance().singleShot(kWatchdogMs, [this] { onWatchdog(); });
    }
}

void VoicePlayer::onWatchdog() {
    if (completed_) {
        return;
    }
    warn(QStringLiteral("VoiceDbg"),
         QStringLiteral("watchdog -> markCompleted at last=%1 playing=%2")
             .arg(lastPositionMs_)
             .arg(adapter_ && adapter_->isPlaying() ? QStringLiteral("true") : QStringLiteral("false")));
    markCompleted();
}

void VoicePlayer::markCompleted() {
    watchdog_.cancel();
    // Set before the stop, so that positions reported while stopping are ignored; it holds until a
    // toggle clears it.
    completed_ = true;
    // The sound stops with the bubble's play state: a player that missed
    // its end (or looped) would otherwise play on under an idle bubble.
    if (adapter_) {
        spawn(adapter_->stop(), QStringLiteral("voice stop"));
    }
    // currentUrl_ is kept, so the next tap on this voice takes the replay branch of toggle.
    publish({currentUrl_.value_or(QString()), false, 0.0, false});
}

void VoicePlayer::seekToFraction(double fraction) {
    if (!adapter_ || !currentUrl_) {
        return;
    }
    const std::optional<qint64> totalMs = adapter_->durationMs();
    if (!totalMs) {
        return;
    }
    // A fraction outside 0 to 1 is clamped: 0.25 of 8000 ms seeks to 2000, and 1.5 seeks to 8000.
    const auto ms = static_cast<qint64>(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(*totalMs));
    // The seek moves the accepted position with it: otherwise a seek
    // backwards reads as the player having restarted and ends playback.
    lastPositionMs_ = ms;
    adapter_->seek(ms);
    // After completion the idle state stays as published; the length test also keeps the division
    // from a zero divisor.
    if (!completed_ && *totalMs > 0) {
        publish({*currentUrl_, state_.isPlaying,
                 std::clamp(static_cast<double>(ms) / static_cast<double>(*totalMs), 0.0, 1.0), false});
    }
}

}  // namespace qv
