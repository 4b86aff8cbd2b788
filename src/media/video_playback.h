#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv {

class SaveFileDialog;

// One picture or video of a viewer.
struct GalleryMediaItem {
    QString url;
    bool isVideo = false;
    QString messageId;
    QString thumbnailUrl;
    QString ext;
    QString mime;
    QVariantMap encrypted;  // the enciphered content's descriptor, or empty
    // This device's own message that the server has not confirmed yet: the
    // only kind whose url may name a local file.
    bool ownUnconfirmed = false;

    static GalleryMediaItem fromMap(const QVariantMap& map);
    // The item's map, as fromMap reads it back ("encrypted" only when set).
    QVariantMap toMap() const;
    // The extension the item's file is asked for: its ext, its MIME type,
    // its URL, then the default.
    QString extensionFor(const QString& defaultExt) const;
};

struct VideoMedia {
    QString uri;  // a URL or a local path
    QHash<QString, QString> headers;
    bool operator==(const VideoMedia&) const = default;
};

// At most one member is set; neither: the item cannot be played.
struct ResolvedVideoSource {
    std::optional<QString> externalPath;  // a Matroska file for the system player
    std::optional<VideoMedia> media;
};

// Where the viewers' video files come from and go.
class VideoFiles {
public:
    virtual ~VideoFiles() = default;
    // The deciphered file of a descriptor (null on any failure).
    virtual QCoro::Task<std::optional<QString>> decrypt(QVariantMap descriptor, QString ext) = 0;
    // A plain download to a path.
    virtual QCoro::Task<void> download(QString url, QString path) = 0;
    virtual QString temporaryFolder() = 0;
    // Where own unconfirmed media may lie.
    virtual QStringList ownFolders() = 0;
    // The user's Downloads, when known.
    virtual std::optional<QString> downloadsFolder() = 0;
};

// The process's own: the media downloader, a media transfer service per
// download, the SDK's temporary folder, and it with the documents folder.
class ProcessVideoFiles final : public VideoFiles {
public:
    QCoro::Task<std::optional<QString>> decrypt(QVariantMap descriptor, QString ext) override;
    QCoro::Task<void> download(QString url, QString path) override;
    QString temporaryFolder() override;
    QStringList ownFolders() override;
    std::optional<QString> downloadsFolder() override;
};

// The files of a page that plays only server addresses (the video of a
// post): those of files, but no folder of own files, so that a local path
// named by someone else is never played or copied.
class ServerVideoFiles final : public VideoFiles {
public:
    explicit ServerVideoFiles(std::shared_ptr<VideoFiles> files) : files_(std::move(files)) {}
    QCoro::Task<std::optional<QString>> decrypt(QVariantMap descriptor, QString ext) override {
        return files_->decrypt(std::move(descriptor), std::move(ext));
    }
    QCoro::Task<void> download(QString url, QString path) override {
        return files_->download(std::move(url), std::move(path));
    }
    QString temporaryFolder() override { return files_->temporaryFolder(); }
    QStringList ownFolders() override { return {}; }
    std::optional<QString> downloadsFolder() override { return files_->downloadsFolder(); }

private:
    std::shared_ptr<VideoFiles> files_;
};

// What the viewers play for an item: the deciphered file of enciphered
// media (never its cipher URL), a Matroska file for the system player, or
// the URL itself.
QCoro::Task<ResolvedVideoSource> resolveVideoSource(GalleryMediaItem item, std::shared_ptr<VideoFiles> files);
// Fetches a Matroska video for the system player into the temporary folder
// ("external_video_<hash of the message id>.mkv"), reusing a non-empty copy.
QCoro::Task<std::optional<QString>> downloadExternalVideo(QString url, GalleryMediaItem item,
                                                          std::shared_ptr<VideoFiles> files);
// Hands a file to the system player only when it is a Matroska file by its
// content; answers whether the system took it.
bool openVideoWithSystemApp(const QString& path, const std::function<bool(const QString&)>& opener);

// One player of videos (the engine behind the viewers).
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<void> open(VideoMedia media, bool autoplay) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    // The open media's position and length in milliseconds (0 until known)
    // and whether it plays, as last reported.
    virtual qint64 positionMs() const { return 0; }
    virtual qint64 durationMs() const { return 0; }
    virtual bool isPlaying() const { return false; }
    // Moves the position; completes once the player has moved.
    virtual QCoro::Task<void> seek(qint64 positionMs);

Q_SIGNALS:
    void errorOccurred(const QString& error);
    void playingChanged(bool playing);
    void videoSizeChanged(int width, int height);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
};

// The players of the video pages: one of ours for a page, and the system's
// default application for a file ours does not play.
class VideoPlayers {
public:
    virtual ~VideoPlayers() = default;
    // A new player; may throw when the engine cannot make one.
    virtual std::unique_ptr<VideoPlayer> createPlayer() = 0;
    // Whether the system took the file.
    virtual bool openWithSystem(const QString& path) = 0;
};

// The engine's own players and no system player: the pages of an engine
// without the desktop's services (tests that hand none).
class EngineVideoPlayers final : public VideoPlayers {
public:
    std::unique_ptr<VideoPlayer> createPlayer() override;
    bool openWithSystem(const QString&) override { return false; }
};

enum class VideoToastKind { info, success, warning, error };

// What the video pages tell the user.
class VideoToasts {
public:
    virtual ~VideoToasts() = default;
    virtual void show(const QString& text, VideoToastKind kind) = 0;
};

// Tells nothing: a page whose owner shows no toasts (tests that read none).
class NoVideoToasts final : public VideoToasts {
public:
    void show(const QString&, VideoToastKind) override {}
};

// The video side of the picture and video viewer: one player, for the
// page in view; a muted retry per page after an audio decoding failure;
// Matroska files offered to the system player.
class ImageViewerVideoState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    // Moves on with every change, so that views can bind to the per-page
    // answers below.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    static constexpr const char* kMutedRetryToast = "音频解码失败，已尝试静音播放";

    // Each one null: the process's files, the engine's players, no toasts.
    ImageViewerVideoState(QList<GalleryMediaItem> items, int currentIndex, std::shared_ptr<VideoFiles> sources,
                          std::shared_ptr<VideoPlayers> players, std::shared_ptr<VideoToasts> toasts,
                          QObject* parent = nullptr);
    ~ImageViewerVideoState() override;

    int currentIndex() const { return currentIndex_; }
    int revision() const { return revision_; }
    VideoPlayer* playerAt(int index) const;
    std::optional<QString> externalFileAt(int index) const;
    Q_INVOKABLE bool isReady(int index) const { return ready_.contains(index); }
    Q_INVOKABLE bool isFailed(int index) const { return failed_.contains(index); }
    bool wasRetriedMuted(int index) const { return retriedMuted_.contains(index); }
    void close();
    // Other items: every player goes, work under way is dropped, and the
    // pages start anew at currentIndex (nothing is loaded yet).
    void reset(QList<GalleryMediaItem> items, int currentIndex);

    // For the page views.
    Q_INVOKABLE QObject* playerObjectAt(int index) const { return playerAt(index); }
    Q_INVOKABLE bool hasExternalFile(int index) const { return externalFileAt(index).has_value(); }
    Q_INVOKABLE void openExternalFile(int index);

    // The pager moved: the page left is paused, every other player let go,
    // the new page's video prepared (and played once it is ready).
    void setCurrentIndex(int index);
    QCoro::Task<void> createVideoController(int index, bool muted = false);
    void onVideoError(int index, const QString& error);
    // The page's "play with the system player".
    void openWithSystemApp(const QString& path);

Q_SIGNALS:
    void changed();

private:
    void dropPage(int index, bool keepMutedMark);

    QList<GalleryMediaItem> items_;
    int currentIndex_ = 0;
    std::shared_ptr<VideoFiles> sources_;
    std::shared_ptr<VideoPlayers> makers_;
    std::shared_ptr<VideoToasts> toasts_;
    QHash<int, VideoPlayer*> players_;
    QHash<int, QString> externalFiles_;
    QSet<int> ready_;
    QSet<int> failed_;
    QSet<int> retriedMuted_;
    bool shown_ = true;
    int revision_ = 0;
    LifeGuard guard_;
};

// The state of the single-video preview page: one player session, the
// muted retry after an audio decoding failure, the save to Downloads.
class MediaPreviewPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* session READ sessionObject NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
public:
    static constexpr const char* kMutedRetryToast = "音频解码失败，已尝试静音播放";
    using ToastKind = VideoToastKind;

    // Each one null: the process's files, the engine's players, no toasts.
    // The files' own folders are where a local source may lie (none: no
    // local source plays); the dialog takes a save without a Downloads
    // folder (null: such a save fails).
    MediaPreviewPageState(QString url, std::shared_ptr<VideoFiles> files, std::shared_ptr<VideoPlayers> players,
                          std::shared_ptr<VideoToasts> toasts, SaveFileDialog* saveDialog = nullptr,
                          QObject* parent = nullptr);
    ~MediaPreviewPageState() override;

    const QString& url() const { return url_; }
    VideoPlayer* session() const { return session_.get(); }
    QObject* sessionObject() const { return session_.get(); }
    bool playing() const { return playing_; }
    bool saving() const { return saving_; }
    bool failed() const { return failed_; }
    bool ready() const { return ready_; }
    bool retriedMuted() const { return retriedMuted_; }
    bool shown() const { return shown_; }
    // The page is gone: later answers change nothing.
    void close();

    QCoro::Task<void> initVideo(bool muted = false);
    void onVideoError(const QString& error);
    QCoro::Task<void> saveToDownloads();

    // The page's controls: a tap on the picture, the save button.
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void requestSave();

Q_SIGNALS:
    void changed();

private:
    QString url_;
    std::shared_ptr<VideoFiles> files_;
    std::shared_ptr<VideoPlayers> players_;
    std::shared_ptr<VideoToasts> toasts_;
    SaveFileDialog* saveDialog_;
    std::unique_ptr<VideoPlayer> session_;
    bool playing_ = false;
    bool saving_ = false;
    bool failed_ = false;
    bool ready_ = false;
    bool retriedMuted_ = false;
    bool shown_ = true;
    LifeGuard guard_;
};

}  // namespace qv
