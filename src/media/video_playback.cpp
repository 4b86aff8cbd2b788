/*
 * Resolves what a video page may play and runs the players behind two page states: a viewer that
 * keeps players by page index, and a preview with a single session. An item or URL is first
 * checked and turned into playable media, a local file for the system player, or a refusal; then a
 * player is created, connected and opened, and its signals update the flags that views reread on
 * changed. Both states answer a suitable playback error with a muted retry, queued so that the
 * erring player is off the stack. Work that suspends takes a guard token first and checks it
 * afterwards, together with the player's identity, because closing or replacing a player can
 * happen during each wait.
 */
#include "media/video_playback.h"

#include "media/sender_url_policy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/sdk_paths.h"
#include "media/media_downloader.h"
#include "media/media_file_types.h"
#include "media/media_playback_rules.h"
#include "media/media_transfer_service.h"
#include "media/mpv_video_player.h"

namespace qv {

QCoro::Task<void> VideoPlayer::seek(qint64) {
    co_return;  // a player that cannot seek stays where it is
}
namespace {

// A value of another type reads as empty and is not converted, so a number under "url" does not
// become a source.
QString videoText(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::optional<QString> videoOptional(const QString& s) {
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// A player is let go after the current event: a signal of it may be on the
// stack, and its own waits end before it goes.
// The page state stops listening at once; the player goes after the
// current event. Only the state's own connections are cut: a view that
// draws the player still hears of its destruction.
void videoDispose(std::unique_ptr<VideoPlayer>& player, const QObject* listener) {
    // Releasing empties the caller's pointer at once, so a second call finds nothing to do.
    if (VideoPlayer* p = player.release()) {
        QObject::disconnect(p, nullptr, listener, nullptr);
        // A viewer's player is also a child of the state. If the state is destroyed before the
        // deferred delete runs, QObject deletes the child and the pending event is dropped with
        // it.
        p->deleteLater();
    }
}

bool senderUrlAllowed(const QString& url) { return SenderUrlPolicy::instance().allows(url); }

bool previewSourceAllowed(const QString& url, VideoFiles& files) {
    if (isHttpMediaSource(url)) {
        return SenderUrlPolicy::instance().allows(url);
    }
    const QStringList own = files.ownFolders();
    // With no own folder known, a local source is refused outright. The constant true stands where
    // resolveVideoSource passes the item's ownUnconfirmed, because a preview holds a URL and no
    // item.
    return !own.isEmpty() && isAcceptableLocalMediaSource(url, true, own);
}

VideoMedia videoMediaFor(const QString& source) {
    VideoMedia media{source, {}};
    if (source.startsWith(QLatin1String("http"))) {
        media.headers.insert(QStringLiteral("Accept"), QStringLiteral("*/*"));
    }
    return media;
}

}  // namespace

QCoro::Task<std::optional<QString>> ProcessVideoFiles::decrypt(QVariantMap descriptor, QString ext) {
    return MediaDownloader::instance().resolveAndDownload(std::move(descriptor), std::move(ext), false);
}

QCoro::Task<void> ProcessVideoFiles::download(QString url, QString path) {
    // The transfer object lives in this coroutine's frame, so the run has to be awaited here;
    // returning its task directly would destroy the service while the download is under way.
    auto transfer = MediaTransferService::create();
    auto run = transfer->downloadFile(url, path, {}, {}, MediaKind::video);
    co_await std::move(run);
}

QString ProcessVideoFiles::temporaryFolder() { return temporaryDirectory(); }

// Local sources are measured against this list in the viewer, the preview and the save. Adding a
// folder widens what a local path may name in all three.
QStringList ProcessVideoFiles::ownFolders() { return {temporaryDirectory(), documentsDirectory()}; }

// An empty answer makes saveToDownloads ask through the save dialog instead.
std::optional<QString> ProcessVideoFiles::downloadsFolder() { return PlatformClientFolders().downloads(); }

std::unique_ptr<VideoPlayer> EngineVideoPlayers::createPlayer() { return std::make_unique<MpvVideoPlayer>(); }

GalleryMediaItem GalleryMediaItem::fromMap(const QVariantMap& map) {
    GalleryMediaItem item;
    item.url = videoText(map, "url");
    item.isVideo = map.value(QStringLiteral("isVideo")).toBool();
    // Converted leniently, unlike the texts around it, so a numeric id is kept as its decimal
    // string.
    item.messageId = map.value(QStringLiteral("messageId")).toString();
    item.thumbnailUrl = videoText(map, "thumbnailUrl");
    item.ext = videoText(map, "ext");
    item.mime = videoText(map, "mime");
    const QVariant enc = map.value(QStringLiteral("encrypted"));
    // An absent value leaves the map empty, and that emptiness is what marks an item as not
    // encrypted.
    if (enc.canConvert<QVariantMap>()) {
        item.encrypted = enc.toMap();
    }
    item.ownUnconfirmed = map.value(QStringLiteral("ownUnconfirmed")).toBool();
    return item;
}

QVariantMap GalleryMediaItem::toMap() const {
    QVariantMap map{{QStringLiteral("url"), url},
                    {QStringLiteral("isVideo"), isVideo},
                    {QStringLiteral("messageId"), messageId},
                    {QStringLiteral("thumbnailUrl"), thumbnailUrl},
                    {QStringLiteral("ext"), ext},
                    {QStringLiteral("mime"), mime},
                    {QStringLiteral("ownUnconfirmed"), ownUnconfirmed}};
    // Written only when it has content, so fromMap reads a plain item back as a plain item.
    if (!encrypted.isEmpty()) map.insert(QStringLiteral("encrypted"), encrypted);
    return map;
}

// The item's own fields win and the encrypted descriptor fills the gaps: with ext empty and "mov"
// in the descriptor, "mov" is passed on. The URL is handed over as a further hint.
QString GalleryMediaItem::extensionFor(const QString& defaultExt) const {
    const QString e = !ext.isEmpty() ? ext : videoText(encrypted, "ext");
    const QString m = !mime.isEmpty() ? mime : videoText(encrypted, "mime");
    return resolveMediaExtension(defaultExt, videoOptional(e), videoOptional(m), videoOptional(url));
}

// The arguments are copies, so the file source stays alive through the download even if the page
// closes meanwhile.
QCoro::Task<std::optional<QString>> downloadExternalVideo(QString url, GalleryMediaItem item,
                                                          std::shared_ptr<VideoFiles> files) {
    // The name is ours whatever the sender called the file: the system
    // player is handed a ".mkv" and nothing else.
    const QString path = externalVideoPath(files->temporaryFolder(), item.messageId);
    try {
        // QFileInfo reports size 0 for a missing file, so this one test sends both a missing and
        // an empty file to the download. A file with content is reused for the same message.
        if (QFileInfo(path).size() > 0) {
            co_return path;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto run = files->download(url, path);
        co_await std::move(run);
        co_return path;
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[VIDEO] external download failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Yields a path for the system player, media for the built-in player, or neither when the source
// is refused or cannot be fetched. An encrypted item is settled entirely in the first branch,
// which does not read the plain url.
QCoro::Task<ResolvedVideoSource> resolveVideoSource(GalleryMediaItem item, std::shared_ptr<VideoFiles> files) {
    if (!item.encrypted.isEmpty() && !videoText(item.encrypted, "cipherUrl").isEmpty()) {
        std::optional<QString> file;
        try {
            const QString ext = item.extensionFor(QStringLiteral("mp4"));
            auto run = files->decrypt(item.encrypted, ext);
            file = co_await std::move(run);
        } catch (const std::exception&) {
            // An exception and an empty answer from decrypt are treated alike by the check below.
            file.reset();
        }
        if (!file) {
            debugConsolePrint(QStringLiteral("[VIDEO] encrypted media resolve failed, not falling back to raw url"));
            co_return ResolvedVideoSource{};
        }
        debugConsolePrint(QStringLiteral("[VIDEO] using cached decrypted file: ") + *file);
        // Matroska goes to the system player. The message's ext and mime count here as well as the
        // file's name.
        if (isMatroskaVideo(*file, item.ext, item.mime)) {
            co_return ResolvedVideoSource{*file, std::nullopt};
        }
        co_return ResolvedVideoSource{std::nullopt, VideoMedia{*file, {}}};
    }
    QString source = item.url;
    const bool web = isHttpMediaSource(source);
    // A local source passes this line unexamined and is judged by the folder check further down; a
    // web source is judged here and skips that one.
    const bool allowed = !web || senderUrlAllowed(source);
    if (!allowed) {
        debugConsolePrint(QStringLiteral("[VIDEO] source refused for message ") + item.messageId);
        co_return ResolvedVideoSource{};
    }
    if (!web && !isAcceptableLocalMediaSource(source, item.ownUnconfirmed, files->ownFolders())) {
        // Content from others never names a file on this device.
        debugConsolePrint(QStringLiteral("[VIDEO] local source refused for message ") + item.messageId);
        co_return ResolvedVideoSource{};
    }
    if (isMatroskaVideo(source, item.ext, item.mime)) {
        // The system player is given a file, so a web source is fetched first and a local one is
        // used where it lies.
        if (web) {
            auto fetch = downloadExternalVideo(source, item, files);
            const std::optional<QString> local = co_await std::move(fetch);
            if (!local) {
                co_return ResolvedVideoSource{};
            }
            source = *local;
        }
        co_return ResolvedVideoSource{source, std::nullopt};
    }
    co_return ResolvedVideoSource{std::nullopt, videoMediaFor(source)};
}

bool openVideoWithSystemApp(const QString& path, const std::function<bool(const QString&)>& opener) {
    // The last check before another program gets the file. It looks at the path alone, whereas the
    // earlier Matroska decision also used what the message said about itself.
    if (!isMatroskaFile(path)) {
        debugConsolePrint(QStringLiteral("[VIDEO] not a Matroska file, not opened: ") + QFileInfo(path).fileName());
        return false;
    }
    // A missing opener counts as a failure to open, not as an error.
    return opener && opener(path);
}

// A null collaborator is replaced by a default, so the methods use them without checks. No player
// is started here, and setCurrentIndex ignores the index that is already current, so the first
// page needs its own createVideoController call.
ImageViewerVideoState::ImageViewerVideoState(QList<GalleryMediaItem> items, int currentIndex,
                                             std::shared_ptr<VideoFiles> sources, std::shared_ptr<VideoPlayers> players,
                                             std::shared_ptr<VideoToasts> toasts, QObject* parent)
    : QObject(parent),
      items_(std::move(items)),
      currentIndex_(currentIndex),
      sources_(sources ? std::move(sources) : std::make_shared<ProcessVideoFiles>()),
      makers_(players ? std::move(players) : std::make_shared<EngineVideoPlayers>()),
      toasts_(toasts ? std::move(toasts) : std::make_shared<NoVideoToasts>()) {
    // First in line, so that every view reading the answers sees the new count.
    connect(this, &ImageViewerVideoState::changed, this, [this] { ++revision_; });
}

// Covers an owner that did not close the state; after an earlier close it returns at once.
ImageViewerVideoState::~ImageViewerVideoState() { close(); }

VideoPlayer* ImageViewerVideoState::playerAt(int index) const { return players_.value(index, nullptr); }

std::optional<QString> ImageViewerVideoState::externalFileAt(int index) const {
    const auto it = externalFiles_.constFind(index);
    return it == externalFiles_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void ImageViewerVideoState::close() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    // Coroutines still waiting find their token dead when they resume and return without touching
    // the players.
    guard_.reset();
    for (VideoPlayer* p : std::as_const(players_)) {
        // The unique_ptr is only a wrapper to fit videoDispose, which takes the player out again.
        // Without that call the player would be deleted on the spot.
        std::unique_ptr<VideoPlayer> owned(p);
        videoDispose(owned, this);
    }
    players_.clear();
}

void ImageViewerVideoState::reset(QList<GalleryMediaItem> items, int currentIndex) {
    if (!shown_) {
        return;
    }
    // Indexes are reused for the new items. Without this, a source resolved for the old page 2
    // could be given to the new page 2.
    guard_.reset();
    for (VideoPlayer* p : std::as_const(players_)) {
        std::unique_ptr<VideoPlayer> owned(p);
        videoDispose(owned, this);
    }
    players_.clear();
    externalFiles_.clear();
    ready_.clear();
    failed_.clear();
    retriedMuted_.clear();
    items_ = std::move(items);
    currentIndex_ = currentIndex;
    Q_EMIT changed();
}

// Emits nothing, so a caller that has finished its changes has to emit changed itself.
void ImageViewerVideoState::dropPage(int index, bool keepMutedMark) {
    // The pointer leaves the map before the player is disposed, which is how a coroutine waiting
    // on that player notices that it was dropped.
    if (VideoPlayer* p = players_.take(index)) {
        std::unique_ptr<VideoPlayer> owned(p);
        videoDispose(owned, this);
    }
    externalFiles_.remove(index);
    ready_.remove(index);
    failed_.remove(index);
    // The muted retry keeps the mark so that it is not repeated; leaving the page clears it, and a
    // later visit may retry again.
    if (!keepMutedMark) {
        retriedMuted_.remove(index);
    }
}

void ImageViewerVideoState::setCurrentIndex(int index) {
    if (!shown_ || index == currentIndex_ || index < 0 || index >= items_.size()) {
        return;
    }
    // The player is let go further down but lives until the current event ends, so it is paused
    // while it is still reachable.
    if (VideoPlayer* previous = players_.value(currentIndex_, nullptr)) {
        spawn(previous->pause(), QStringLiteral("viewer pause"));
    }
    currentIndex_ = index;
    // A separate list, because dropPage changes these containers during the walk. A page with both
    // a player and a ready mark appears twice, and the second drop finds nothing.
    const QList<int> pages = players_.keys() + externalFiles_.keys() + ready_.values() + retriedMuted_.values();
    for (int other : pages) {
        if (other != index) {
            dropPage(other, false);
        }
    }
    Q_EMIT changed();
    // Leaving a page drops its player and external file, so coming back resolves the source again.
    // The other branch resumes a player that is still there, and only once its picture size is
    // known.
    if (items_[index].isVideo && !players_.contains(index) && !externalFiles_.contains(index)) {
        spawn(createVideoController(index), QStringLiteral("viewer video"));
    } else if (VideoPlayer* player = players_.value(index, nullptr); player && ready_.contains(index)) {
        spawn(player->play(), QStringLiteral("viewer play"));
    }
}

QCoro::Task<void> ImageViewerVideoState::createVideoController(int index, bool muted) {
    if (index < 0 || index >= items_.size()) {
        co_return;
    }
    // A copy, because reset may replace the list while the source is being resolved.
    const GalleryMediaItem item = items_[index];
    debugConsolePrint(QStringLiteral("[VIDEO] creating controller index=%1 muted=%2 url=%3")
                          .arg(index)
                          .arg(muted ? QStringLiteral("true") : QStringLiteral("false"), item.url));
    auto alive = guard_.token();
    auto resolving = resolveVideoSource(item, sources_);
    const ResolvedVideoSource resolved = co_await std::move(resolving);
    // The token is tested first: once it is dead the state may be gone, and the members in the
    // other two conditions must not be read.
    if (!alive || index != currentIndex_ || players_.contains(index)) {
        co_return;  // the user moved on, or another call got there first
    }
    if (resolved.externalPath) {
        externalFiles_.insert(index, *resolved.externalPath);
        // No player will report a picture size for an external file, so the page is ready as soon
        // as the path is known.
        ready_.insert(index);
        Q_EMIT changed();
        co_return;
    }
    if (!resolved.media) {
        debugConsolePrint(QStringLiteral("[VIDEO] resolve failed for index=%1").arg(index));
        // No player was involved, so this failure bypasses the muted retry.
        failed_.insert(index);
        Q_EMIT changed();
        co_return;
    }
    std::unique_ptr<VideoPlayer> created = makers_->createPlayer();
    VideoPlayer* player = created.release();
    // Held by this state as a child: the view asks for the player through
    // playerObjectAt(), and an object without a parent handed to the script
    // engine that way becomes the engine's to delete, under this state.
    player->setParent(this);
    // Registered before the signals are connected and the source is opened, because the checks
    // after each wait compare against this entry.
    players_.insert(index, player);
    connect(player, &VideoPlayer::errorOccurred, this, [this, index](const QString& error) {
        debugConsolePrint(QStringLiteral("[VIDEO] error for index=%1: ").arg(index) + error);
        onVideoError(index, error);
    });
    // The first real size marks the page ready. A size such as 0 x 0 is ignored, and later changes
    // emit nothing more.
    connect(player, &VideoPlayer::videoSizeChanged, this, [this, index](int w, int h) {
        if (w > 0 && h > 0 && !ready_.contains(index)) {
            ready_.insert(index);
            Q_EMIT changed();
        }
    });
    Q_EMIT changed();  // the page's view takes the new player's picture
    try {
        if (muted) {
            // Done before open, so the retry does not begin with sound.
            auto mute = player->setVolume(0);
            co_await std::move(mute);
            // The token alone is not enough: the page may have been dropped and given a new player
            // at the same index while the state lived on.
            if (!alive || players_.value(index, nullptr) != player) {
                co_return;
            }
        }
        auto open = player->open(*resolved.media, index == currentIndex_);
        co_await std::move(open);
        if (!alive || players_.value(index, nullptr) != player) {
            co_return;
        }
        if (index != currentIndex_) {
            auto pause = player->pause();
            co_await std::move(pause);
        }
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        // An error from a replaced player must not mark its successor's page as failed.
        if (!alive || players_.value(index, nullptr) != player) {
            co_return;
        }
        debugConsolePrint(QStringLiteral("[VIDEO] open failed for index=%1: ").arg(index) + error);
        // A failure thrown by open takes the same route as one reported through errorOccurred.
        onVideoError(index, error);
    }
}

// The first suitable error finds no mark, sets it and queues a muted attempt. An error from the
// muted player finds the mark, which is passed into the decision.
void ImageViewerVideoState::onVideoError(int index, const QString& error) {
    if (!shown_) {
        return;
    }
    if (decideVideoPlaybackFallback(error, retriedMuted_.contains(index)) ==
        VideoPlaybackFallbackDecision::retryMuted) {
        // Set before the retry is queued, so an error arriving in between is already judged as a
        // repeat.
        retriedMuted_.insert(index);
        toasts_->show(QString::fromUtf8(kMutedRetryToast), VideoToastKind::warning);
        // The erring player may be on the stack: it goes after this event.
        auto alive = guard_.token();
        QMetaObject::invokeMethod(
            this,
            [this, alive, index] {
                // The state may have been closed or given new items between queueing and running;
                // either one kills the token.
                if (!alive) {
                    return;
                }
                // The old player has to go first, because createVideoController gives up when the
                // index already has one.
                dropPage(index, true);
                Q_EMIT changed();
                spawn(createVideoController(index, true), QStringLiteral("viewer muted retry"));
            },
            Qt::QueuedConnection);
        return;
    }
    // The failed player stays registered until the page is left, the items are replaced or the
    // state closes.
    failed_.insert(index);
    Q_EMIT changed();
}

void ImageViewerVideoState::openExternalFile(int index) {
    if (const std::optional<QString> path = externalFileAt(index)) {
        openWithSystemApp(*path);
    }
}

void ImageViewerVideoState::openWithSystemApp(const QString& path) {
    const std::shared_ptr<VideoPlayers> players = makers_;
    const bool opened =
        openVideoWithSystemApp(path, [&players](const QString& file) { return players->openWithSystem(file); });
    // A file refused by the Matroska check and one the system could not open end in the same
    // message, and a closed page shows none.
    if (!opened && shown_) {
        toasts_->show(QStringLiteral("无法打开文件"), VideoToastKind::info);
    }
}

// As in the viewer, null collaborators get defaults. The save dialog is the exception: it is a
// plain pointer that may stay null, and saving without a downloads folder then fails. Playback
// begins with initVideo.
MediaPreviewPageState::MediaPreviewPageState(QString url, std::shared_ptr<VideoFiles> files,
                                             std::shared_ptr<VideoPlayers> players, std::shared_ptr<VideoToasts> toasts,
                                             SaveFileDialog* saveDialog, QObject* parent)
    : QObject(parent),
      url_(std::move(url)),
      files_(files ? std::move(files) : std::make_shared<ProcessVideoFiles>()),
      players_(players ? std::move(players) : std::make_shared<EngineVideoPlayers>()),
      toasts_(toasts ? std::move(toasts) : std::make_shared<NoVideoToasts>()),
      saveDialog_(saveDialog) {}

MediaPreviewPageState::~MediaPreviewPageState() { close(); }

// Leaves session_ empty and ends the tokens, so a save waiting on a download or a dialog stops
// when it resumes.
void MediaPreviewPageState::close() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    guard_.reset();
    videoDispose(session_, this);
}

// Serves the first start and each restart. Whatever session exists is dropped first, so an earlier
// call still waiting finds a different session and gives up.
QCoro::Task<void> MediaPreviewPageState::initVideo(bool muted) {
    auto alive = guard_.token();
    videoDispose(session_, this);
    failed_ = false;
    ready_ = false;
    // Only a normal start clears the mark. The muted retry keeps it, so its own error is judged as
    // a repeat.
    if (!muted) {
        retriedMuted_ = false;
    }
    Q_EMIT changed();
    debugConsolePrint(QStringLiteral("[VIDEO] MediaPreviewPage init url=") + url_);
    // The player fetches what it is given: a sender's URL must pass the
    // same checks as every download, and a local path must be one of the
    // client's own files (a received message names none).
    // (A plain function: temporaries in a condition of a coroutine body are
    // one of this compiler's traps.)
    const bool playable = previewSourceAllowed(url_, *files_);
    if (!playable) {
        debugConsolePrint(QStringLiteral("[VIDEO] MediaPreviewPage source refused"));
        failed_ = true;
        Q_EMIT changed();
        co_return;
    }
    std::unique_ptr<VideoPlayer> created;
    try {
        // A failure to create a player is final for this call and does not lead to a muted retry.
        created = players_->createPlayer();
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[VIDEO] SDK video session init/create failed: ") +
                          QString::fromUtf8(e.what()));
        if (alive) {
            failed_ = true;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!alive || !created) {
        videoDispose(created, this);
        co_return;
    }
    session_ = std::move(created);
    VideoPlayer* player = session_.get();
    Q_EMIT changed();  // the view takes the new session's picture
    // Connected before open, so errors and sizes reported while it runs are not missed.
    connect(player, &VideoPlayer::errorOccurred, this, [this](const QString& error) {
        debugConsolePrint(QStringLiteral("[VIDEO] MediaPreviewPage error: ") + error);
        onVideoError(error);
    });
    connect(player, &VideoPlayer::playingChanged, this, [this](bool playing) {
        // togglePlayback chooses between pause and play from this value.
        playing_ = playing;
        Q_EMIT changed();
    });
    connect(player, &VideoPlayer::videoSizeChanged, this, [this](int w, int h) {
        if (w > 0 && h > 0 && !ready_) {
            ready_ = true;
            Q_EMIT changed();
        }
    });
    if (muted) {
        // A failed mute is swallowed and playback goes on. In the viewer the same failure is
        // handled as a playback error.
        try {
            auto mute = player->setVolume(0);
            co_await std::move(mute);
        } catch (...) {
        }
        if (!alive || session_.get() != player) {
            co_return;
        }
    }
    try {
        auto open = player->open(videoMediaFor(url_), true);
        co_await std::move(open);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        // An error from a session that has since been dropped is logged and leaves the page's
        // state alone.
        if (!alive || session_.get() != player) {
            debugConsolePrint(QStringLiteral("[VIDEO] open ignored after dispose: ") + error);
            co_return;
        }
        onVideoError(error);
    }
}

void MediaPreviewPageState::togglePlayback() {
    if (!session_ || failed_) {
        return;
    }
    // The choice follows the player's last playingChanged report, not the last request made here.
    spawn(playing_ ? session_->pause() : session_->play(), QStringLiteral("preview play"));
}

void MediaPreviewPageState::requestSave() { spawn(saveToDownloads(), QStringLiteral("preview save")); }

void MediaPreviewPageState::onVideoError(const QString& error) {
    if (!shown_) {
        return;
    }
    if (decideVideoPlaybackFallback(error, retriedMuted_) == VideoPlaybackFallbackDecision::retryMuted) {
        retriedMuted_ = true;
        toasts_->show(QString::fromUtf8(kMutedRetryToast), ToastKind::warning);
        // The player that reported the error may be on the stack: it is
        // replaced after this event.
        auto alive = guard_.token();
        // Queued as in the viewer, but no separate drop is needed, because initVideo disposes of
        // the old session itself.
        QMetaObject::invokeMethod(
            this,
            [this, alive] {
                if (alive) {
                    spawn(initVideo(true), QStringLiteral("video muted retry"));
                }
            },
            Qt::QueuedConnection);
        return;
    }
    failed_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> MediaPreviewPageState::saveToDownloads() {
    // A second request during a running save is ignored. The flag is reset at the end after
    // success and failure alike.
    if (saving_) {
        co_return;
    }
    auto alive = guard_.token();
    saving_ = true;
    Q_EMIT changed();
    const std::shared_ptr<VideoFiles> files = files_;
    const QString temporary = files->temporaryFolder();
    // The token is captured by reference and read at each call, so a toast after closing is
    // suppressed. The lambda is used only inside this coroutine, whose frame holds the token.
    const auto toast = [this, &alive](const QString& text, ToastKind kind) {
        if (alive) {
            toasts_->show(text, kind);
        }
    };
    try {
        const QString ext = previewSaveExtension(url_);
        const QString name = QString::number(Clock::instance().nowMs()) + ext;
        QString source;
        if (url_.startsWith(QLatin1String("http"))) {
            // A web source is downloaded to the temporary folder first, then copied or offered
            // from there like a local one.
            source = pathInside(temporary, name);
            auto download = files->download(url_, source);
            co_await std::move(download);
            if (!alive) {
                co_return;
            }
        } else {
            // A local preview is one of the client's own files, never a
            // path named by someone else's message.
            const QStringList own = files->ownFolders();
            if (!isAcceptableLocalMediaSource(url_, true, own)) {
                throw MediaTransferError("source is not a file of this client");
            }
            source = url_.startsWith(QLatin1String("file:")) ? QUrl(url_).toLocalFile() : url_;
        }
        const std::optional<QString> downloads = files->downloadsFolder();
        if (!downloads) {
            if (!saveDialog_) {
                // Thrown inside the try, so it reaches the user as the labelled failure message
                // below.
                throw MediaTransferError("no save dialog");
            }
            auto ask = saveFileAsDialog(*saveDialog_, name, source);
            const std::optional<QString> saved = co_await std::move(ask);
            if (!alive) {
                co_return;
            }
            // An empty answer from the dialog ends the save without a message.
            if (saved) {
                toast(QStringLiteral("已保存到 ") + *saved, ToastKind::success);
            }
        } else {
            QDir().mkpath(*downloads);
            // The clock is read again, so the file carries the time of the copy and not that of
            // the request.
            const QString target = pathInside(*downloads, QString::number(Clock::instance().nowMs()) + ext);
            // QFile::copy does not overwrite, so a file already holding this name would make the
            // save fail.
            QFile::remove(target);
            if (!QFile::copy(source, target)) {
                throw MediaTransferError(("cannot write " + target).toStdString());
            }
            toast(QStringLiteral("已保存到下载文件夹"), ToastKind::success);
        }
    } catch (const std::exception& e) {
        toast(error_text::labelled(QStringLiteral("保存失败"), QString::fromUtf8(e.what())), ToastKind::error);
    }
    // A copy from a local file has no early return for a closed page, so the token is checked
    // before the members are written.
    if (alive) {
        saving_ = false;
        Q_EMIT changed();
    }
}

}  // namespace qv
