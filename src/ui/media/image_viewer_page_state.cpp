/*
 * Runs the viewer for pictures and videos: it turns QML maps or a MediaGallery into one item list,
 * follows the current page and its zoom, and saves or scans the current item. Lists and indexes
 * set while QML builds the page are only stored; componentComplete() then calls apply(), which
 * clamps the index and resets the video state. From there pageChanged() moves currentIndex_ and
 * the video state together. Saving and scanning are coroutines that check the guard's token after
 * their waits, since the page may be gone by then.
 */
#include "ui/media/image_viewer_page_state.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "media/media_transfer_service.h"
#include "media/video_playback.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_image_provider.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"
#include "ui/media/backend_video_players.h"
#include "ui/media/media_backends.h"

namespace qv::ui {
namespace {

QVariantMap mediaMapOf(const GalleryMediaItem& item, bool thumbnail) {
    QVariantMap media;
    // A thumbnail request for an item without a thumbnail url falls back to the full url. The
    // optional fields below are left out when empty, not inserted blank.
    media.insert(QStringLiteral("url"), thumbnail && !item.thumbnailUrl.isEmpty() ? item.thumbnailUrl : item.url);
    if (!item.ext.isEmpty()) media.insert(QStringLiteral("ext"), item.ext);
    if (!item.mime.isEmpty()) media.insert(QStringLiteral("mime"), item.mime);
    if (!item.encrypted.isEmpty()) media.insert(QStringLiteral("encrypted"), item.encrypted);
    return media;
}

QList<GalleryMediaItem> mediaOf(const QVariantList& maps) {
    QList<GalleryMediaItem> items;
    items.reserve(maps.size());
    for (const QVariant& v : maps) items.append(GalleryMediaItem::fromMap(v.toMap()));
    return items;
}

// The window's toasts.
class AppVideoToasts final : public VideoToasts {
public:
    void show(const QString& text, VideoToastKind kind) override {
        AppToast::instance().show(text, kind == VideoToastKind::warning ? AppToast::Warning : AppToast::Info);
    }
};

}  // namespace

ImageViewerPageState::ImageViewerPageState(QObject* parent) : ImageViewerPageState(nullptr, parent) {}

ImageViewerPageState::ImageViewerPageState(PageServices* services, QObject* parent)
    : QObject(parent), services_(services) {
    makeVideoState();
}

// Called by the constructor and, for a page without handed-in services, again by classBegin(),
// which replaces the first state. The list starts empty because apply() supplies the items through
// reset().
void ImageViewerPageState::makeVideoState() {
    video_ = std::make_unique<ImageViewerVideoState>(QList<GalleryMediaItem>{}, 0, nullptr,
                                                     std::make_shared<BackendVideoPlayers>(backends()),
                                                     std::make_shared<AppVideoToasts>());
}

ImageViewerPageState::~ImageViewerPageState() { closed(); }

std::shared_ptr<MediaBackends> ImageViewerPageState::backends() const {
    PageServices* services = servicesFor(services_, this);
    return services ? services->media : nullptr;
}

std::shared_ptr<CodeScanner> ImageViewerPageState::scanner() const {
    PageServices* services = servicesFor(services_, this);
    return services ? services->codes : nullptr;
}

void ImageViewerPageState::classBegin() {
    building_ = true;
    // Made in QML: the engine's services are known only now, before any
    // item is given.
    if (!services_) makeVideoState();
}

void ImageViewerPageState::componentComplete() {
    // Cleared first, because pageChanged() drops whatever the pager reports while building_ is
    // set.
    building_ = false;
    apply();
}

QVariantList ImageViewerPageState::items() const {
    QVariantList maps;
    maps.reserve(items_.size());
    for (const GalleryMediaItem& item : items_) maps.append(item.toMap());
    return maps;
}

void ImageViewerPageState::setItems(const QVariantList& items) {
    // Once a gallery has been given, its list and index win, whatever order QML sets the
    // properties in.
    if (fromGallery_) return;
    items_ = mediaOf(items);
    Q_EMIT itemsChanged();
    if (!building_) apply();
}

void ImageViewerPageState::setGallery(QObject* gallery) {
    const auto* given = qobject_cast<const MediaGallery*>(gallery);
    if (!given) return;
    fromGallery_ = true;
    // The list and index are taken over and the gallery itself is not kept, so it need not outlive
    // this call.
    items_ = given->items();
    initialIndex_ = given->index();
    Q_EMIT itemsChanged();
    Q_EMIT initialIndexChanged();
    if (!building_) apply();
}

void ImageViewerPageState::setInitialIndex(int index) {
    if (fromGallery_) return;
    if (building_) {
        // Clamped once the items are known too.
        if (index != initialIndex_) {
            initialIndex_ = index;
            Q_EMIT initialIndexChanged();
        }
        return;
    }
    // The same index is not skipped here: apply() brings the viewer back to it and resets the
    // video state.
    initialIndex_ = index;
    apply();
}

// Unlike the property setters, this replaces the list even after a gallery was given.
void ImageViewerPageState::open(const QVariantList& items, int initialIndex) {
    items_ = mediaOf(items);
    initialIndex_ = initialIndex;
    Q_EMIT itemsChanged();
    apply();
}

void ImageViewerPageState::apply() {
    // With 3 items, 7 becomes 2 and -1 becomes 0. The empty list is handled apart, because its
    // upper bound would be -1 and std::clamp is undefined when the upper bound lies below the
    // lower one.
    const int clamped = items_.isEmpty() ? 0 : std::clamp(initialIndex_, 0, static_cast<int>(items_.size()) - 1);
    initialIndex_ = clamped;
    currentIndex_ = clamped;
    // value() gives a default-constructed item for an empty list, where at() would be out of
    // range.
    const bool openOnVideo = items_.value(currentIndex_).isVideo;
    video_->reset(items_, currentIndex_);
    Q_EMIT initialIndexChanged();
    Q_EMIT currentIndexChanged();
    // The page the viewer opens on starts loading at once when it is a video.
    if (shown_ && openOnVideo) {
        spawn(video_->createVideoController(currentIndex_), QStringLiteral("viewer video"));
    }
}

// Indexes count from 0 and the text from 1: index 0 of 5 items gives "1 / 5".
QString ImageViewerPageState::counterText() const {
    return QString::number(currentIndex_ + 1) + QStringLiteral(" / ") + QString::number(items_.size());
}

bool ImageViewerPageState::isVideoAt(int index) const {
    return index >= 0 && index < items_.size() && items_.at(index).isVideo;
}

QString ImageViewerPageState::pictureSource(int index) const {
    if (index < 0 || index >= items_.size() || isVideoAt(index)) return {};
    return MediaImageSources::sourceFor(mediaMapOf(items_.at(index), false), false);
}

QString ImageViewerPageState::thumbnailSource(int index) const {
    if (index < 0 || index >= items_.size()) return {};
    const GalleryMediaItem& item = items_.at(index);
    const bool video = item.isVideo;
    // An enciphered item may name its thumbnail only inside the encrypted map, so either place
    // counts.
    const bool hasThumb = !item.thumbnailUrl.isEmpty() || item.encrypted.contains(QStringLiteral("cipherThumbUrl"));
    if (video && !hasThumb) return {};  // a dark cell with a camera mark
    // A picture without a thumbnail gets here too, and its full url then stands in.
    return MediaImageSources::sourceFor(mediaMapOf(item, true), video || hasThumb);
}

void ImageViewerPageState::pageChanged(int index) {
    // The pager reports its index while the page is still being built.
    if (building_ || !shown_ || index == currentIndex_ || index < 0 || index >= items_.size()) return;
    if (zoomed_) {
        // The flag describes the current page only, so it must not carry over to the next one;
        // zoomChanged(index, scale) ignores later reports from the page left behind.
        zoomed_ = false;
        Q_EMIT zoomChanged();
    }
    currentIndex_ = index;
    if (video_) video_->setCurrentIndex(index);
    Q_EMIT currentIndexChanged();
}

void ImageViewerPageState::toggleControls() {
    controlsVisible_ = !controlsVisible_;
    Q_EMIT controlsVisibleChanged();
}

// Signals only when the scale crosses kZoomLock, not on each step of a zoom gesture.
void ImageViewerPageState::zoomChanged(int index, double scale) {
    const bool zoomed = scale > kZoomLock;
    if (index != currentIndex_ || zoomed == zoomed_) return;
    zoomed_ = zoomed;
    Q_EMIT zoomChanged();
}

QString ImageViewerPageState::saveExtension(const QVariantMap& item) {
    return saveExtensionOf(GalleryMediaItem::fromMap(item));
}

QString ImageViewerPageState::saveExtensionOf(const GalleryMediaItem& item) {
    return item.extensionFor(item.isVideo ? QStringLiteral("mp4") : QStringLiteral("jpg"));
}

void ImageViewerPageState::saveCurrent() { spawn(saveToDownloads(), QStringLiteral("viewer save")); }

QCoro::Task<void> ImageViewerPageState::saveToDownloads() {
    if (saving_ || currentIndex_ < 0 || currentIndex_ >= items_.size()) co_return;
    saving_ = true;
    const auto token = guard_.token();
    // A copy, because the user may turn the page or the list may be replaced while the save waits.
    const GalleryMediaItem item = items_.at(currentIndex_);
    const bool video = item.isVideo;
    // Declared outside the try block because transfer may point to it across the waits below.
    std::unique_ptr<MediaTransferService> own;
    // Held for the whole save: the page may go while it runs.
    const std::shared_ptr<MediaBackends> media = backends();
    MediaTransferService* transfer = media ? media->transfer() : nullptr;
    if (!transfer) {
        own = MediaTransferService::create();
        transfer = own.get();
    }
    // The clock's milliseconds and the extension, such as 1700000000000.mp4; the same name serves
    // the temporary file, the dialog and the final copy.
    const QString name = QString::number(Clock::instance().nowMs()) + QLatin1Char('.') + saveExtensionOf(item);
    std::optional<QString> text;
    bool ok = false;
    try {
        QString source;
        const QString url = item.url;
        if (!item.encrypted.value(QStringLiteral("cipherUrl")).toString().isEmpty() || !video) {
            // Pictures, and enciphered media of either kind, come from the
            // image provider's store: the file the viewer shows.
            const QString picture = MediaImageSources::sourceFor(mediaMapOf(item, false), false);
            if (picture.isEmpty()) throw MediaTransferError("图片尚未加载完成");
            auto resolve = mediaImageSourceFile(picture);
            source = co_await std::move(resolve);
        } else {
            // Only a video that is not enciphered gets here, and it is fetched over http(s) or not
            // at all.
            if (!isHttpMediaSource(url)) throw MediaTransferError("该视频地址无法下载");
            source = transfer->tempFilePath(name);
            auto download = transfer->downloadFile(url, source, {}, {}, MediaKind::video);
            co_await std::move(download);
        }
        const std::optional<QString> downloads = transfer->folders().downloads();
        if (!downloads) {
            // No Downloads folder: the user says where it goes.
            SaveFileDialog* dialog = media ? media->saveDialog() : nullptr;
            if (!dialog) throw MediaTransferError("没有可用的下载文件夹");
            auto ask = saveFileAsDialog(*dialog, name, source);
            const std::optional<QString> saved = co_await std::move(ask);
            // A dialog that returns no path leaves text unset, so the save ends without any toast.
            ok = saved.has_value();
            if (saved) text = QStringLiteral("已保存到 ") + *saved;
        } else {
            QDir().mkpath(*downloads);
            const QString target = pathInside(*downloads, name);
            // QFile::copy() does not overwrite, so a file already there under this name also ends
            // in the error message.
            if (!QFile::copy(source, target)) throw MediaTransferError(("cannot write " + target).toStdString());
            ok = true;
            text = QStringLiteral("已保存到下载文件夹");
        }
    } catch (const std::exception& e) {
        // The reason is shown only when it is written for users (a path or
        // a library's English goes to the log).
        text = error_text::labelled(QStringLiteral("保存失败"), QString::fromUtf8(e.what()));
    }
    // Between the first wait and this check only locals are used, because the page may already be
    // destroyed. The file is saved even then; just the toast is left out.
    if (!token) co_return;
    saving_ = false;
    if (shown_ && text) AppToast::instance().show(*text, ok ? AppToast::Success : AppToast::Error);
}

void ImageViewerPageState::recognizeCurrent() { spawn(runRecognize(), QStringLiteral("viewer scan")); }

QCoro::Task<void> ImageViewerPageState::runRecognize() {
    if (!shown_ || currentIsVideo()) co_return;
    const auto token = guard_.token();
    const QString source = pictureSource(currentIndex_);
    AppToast::instance().show(QStringLiteral("正在识别二维码..."));
    // Held in a local so that the scanner outlives the wait and the signal below.
    const std::shared_ptr<CodeScanner> codes = scanner();
    auto run = codes ? codes->decode(source) : decodeQrFromImageUrl(source);
    const std::optional<QString> text = co_await std::move(run);
    if (!token || !shown_) co_return;
    if (!text) {
        AppToast::instance().show(QStringLiteral("未发现二维码或无法识别"), AppToast::Error);
        co_return;
    }
    if (codes) {
        // From here on only locals are used, so a listener may close or even destroy the page and
        // the code is still opened.
        Q_EMIT codeHandedOver();
        codes->open(*text);
    }
}

void ImageViewerPageState::closed() {
    if (!shown_) return;
    // Nothing sets this back to true: a closed viewer ignores page changes, starts no video from
    // apply() and shows no toast when a save or scan ends. The destructor calls closed() too, so a
    // second call must do nothing.
    shown_ = false;
    if (video_) video_->close();
}

}  // namespace qv::ui
