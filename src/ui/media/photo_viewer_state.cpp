/*
 * Holds the paging, zoom and index state of a full-screen picture viewer and runs two coroutines,
 * one saving a picture to the album and one reading a code from it. The view reports pointers,
 * scale and page moves, and signals tell it when to read the derived properties again. Both
 * coroutines take a token from guard_ before they first wait, and check it and shown_ before they
 * show a result, so an answer that comes after closed() stays silent.
 */
#include "ui/media/photo_viewer_state.h"

#include <QFile>
#include <QUrl>
#include <algorithm>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "media/media_transfer_service.h"
#include "ui/media/media_image_provider.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"
#include "ui/media/media_backends.h"

namespace qv::ui {

PhotoViewerState::PhotoViewerState(QObject* parent) : PhotoViewerState(nullptr, parent) {}

PhotoViewerState::PhotoViewerState(PageServices* services, QObject* parent) : QObject(parent), services_(services) {}

PhotoViewerState::~PhotoViewerState() = default;

// Replacing the list also takes the viewer back to the requested page, because setInitialIndex
// rewrites currentIndex_.
void PhotoViewerState::setImageUrls(const QStringList& urls) {
    imageUrls_ = urls;
    // The index asked for stands whichever of the two came first.
    setInitialIndex(requestedIndex_);
}

// The raw request is kept beside the clamped one. A request for 5 with no pictures yet gives 0,
// and once ten pictures arrive it gives 5; with only three it gives 2.
void PhotoViewerState::setInitialIndex(int index) {
    requestedIndex_ = index;
    // The empty list is handled apart because std::clamp needs an upper bound that is not below
    // the lower one, and size() - 1 would be -1.
    initialIndex_ = imageUrls_.isEmpty() ? 0 : std::clamp(index, 0, static_cast<int>(imageUrls_.size()) - 1);
    currentIndex_ = initialIndex_;
    Q_EMIT imageUrlsChanged();
    Q_EMIT currentIndexChanged();
}

void PhotoViewerState::openGallery(const QStringList& urls, int index) {
    imageUrls_ = urls;
    // An index outside the list opens the first picture instead of the nearest: with three urls, 7
    // becomes 0 here, while setInitialIndex(7) alone would give 2.
    setInitialIndex(index >= 0 && index < urls.size() ? index : 0);
}

int PhotoViewerState::galleryIndexOf(const QStringList& urls, const QString& tapped) {
    // indexOf gives -1 for a url that is not in the list, and max lifts that to 0. Of equal urls
    // the first one counts.
    return std::max(0, static_cast<int>(urls.indexOf(tapped)));
}

QString PhotoViewerState::counterText() const {
    return QString::number(currentIndex_ + 1) + QStringLiteral(" / ") + QString::number(imageUrls_.size());
}

void PhotoViewerState::pointerDown() {
    activePointers_ = std::clamp(activePointers_ + 1, 0, 99);
    Q_EMIT pagingChanged();
}

void PhotoViewerState::pointerUp() {
    // The lower bound absorbs a release whose press was not counted. At -1, two later presses
    // would add up to 1 and swiping would stay enabled.
    activePointers_ = std::clamp(activePointers_ - 1, 0, 99);
    Q_EMIT pagingChanged();
}

void PhotoViewerState::zoomChanged(int index, double scale) {
    // Reports from pages other than the current one are dropped, so a page still settling back
    // cannot change the paging of the one on show.
    if (index != currentIndex_) {
        return;
    }
    // The small margin keeps rounding from blocking the pager: 1.005 still counts as unzoomed,
    // 1.02 does not.
    const bool zoomed = scale > 1.01;
    if (zoomed != zoomed_) {
        zoomed_ = zoomed;
        Q_EMIT pagingChanged();
    }
}

void PhotoViewerState::pageChanged(int index) {
    if (index == currentIndex_) {
        return;
    }
    // Emitted before currentIndex_ moves, so it carries the page being left. zoomed_ is cleared
    // directly below because a later scale report from that page would be ignored.
    Q_EMIT resetZoomRequested(currentIndex_);
    currentIndex_ = index;
    zoomed_ = false;
    Q_EMIT currentIndexChanged();
    Q_EMIT pagingChanged();
}

void PhotoViewerState::closed() {
    // Nothing here sets shown_ back to true, so a save started after closing still runs but shows
    // no toast.
    shown_ = false;
    guard_.reset();
}

void PhotoViewerState::saveImage(const QString& url) { spawn(runSave(url), QStringLiteral("photo viewer save")); }

void PhotoViewerState::recognizeQrCode(const QString& url) {
    spawn(runRecognize(url), QStringLiteral("photo viewer scan"));
}

// The url is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<void> PhotoViewerState::runSave(QString url) {
    auto alive = guard_.token();
    const QString name = QStringLiteral("image_") + QString::number(Clock::instance().nowMs()) + QStringLiteral(".jpg");
    std::unique_ptr<MediaTransferService> own;
    // Held for the whole save: the viewer may go while it runs.
    const std::shared_ptr<MediaBackends> media = serviceOf(&PageServices::media, services_, this);
    MediaTransferService* transfer = media ? media->transfer() : nullptr;
    if (!transfer) {
        // own lives in the coroutine's frame, which keeps transfer valid across the waits below.
        own = MediaTransferService::create();
        transfer = own.get();
    }
    bool saved = false;
    QString tempCopy;  // a downloaded or deciphered picture's copy, not left behind
    try {
        QString path;
        if (url.startsWith(QLatin1String("http"))) {
            path = transfer->tempFilePath(name);
            auto download = transfer->downloadFile(url, path, {}, {}, MediaKind::picture);
            co_await std::move(download);
            tempCopy = path;  // the album keeps its own copy
        } else if (isMediaImageSource(url)) {
            // A chat's picture: its cached or deciphered file, saved under
            // the same kind of name as a downloaded one.
            auto resolve =
                mediaImageSourceFile(url, media ? media->downloader() : nullptr, media ? media->imageCache() : nullptr);
            const QString file = co_await std::move(resolve);
            path = transfer->tempFilePath(name);
            // QFile::copy does not overwrite, so a file left under this name would make it fail.
            QFile::remove(path);
            if (!QFile::copy(file, path)) {
                throw MediaTransferError("the picture could not be copied");
            }
            tempCopy = path;
        } else {
            // A picture of this client's own folders; never a path that
            // someone else's content names.
            const QStringList folders{transfer->folders().temporary(), transfer->folders().documents()};
            if (!isAcceptableLocalMediaSource(url, true, folders)) {
                throw MediaTransferError("not a file of this client");
            }
            path = url.startsWith(QLatin1String("file:")) ? QUrl(url).toLocalFile() : url;
        }
        transfer->saveToPhotoAlbum(path, false);
        saved = true;
    } catch (const std::exception&) {
        saved = false;
    }
    // Done before the check for a closed viewer, so the temporary copy goes in that case too, and
    // also when the album refused the picture.
    if (!tempCopy.isEmpty()) QFile::remove(tempCopy);
    // alive is tested first: shown_ is a member and may be read only while this object exists.
    if (!alive || !shown_) {
        co_return;
    }
    if (saved) {
        AppToast::instance().show(QStringLiteral("已保存到相册"), AppToast::Success);
    } else {
        AppToast::instance().show(QStringLiteral("保存失败，请检查相册权限"), AppToast::Error);
    }
}

// The notice and the answer are independent: a result that takes longer than kNoticeMs is still
// used, only the notice has gone by then.
QCoro::Task<void> PhotoViewerState::runRecognize(QString url) {
    if (!shown_) {
        co_return;
    }
    auto alive = guard_.token();
    recognizing_ = true;
    Q_EMIT recognizingChanged();
    // The notice goes by itself after a while, whatever the scanner does.
    Timer notice = Clock::instance().singleShot(kNoticeMs, [this, alive] {
        // Either this timer or the answer below may lower the notice first; testing recognizing_
        // spares the other a needless signal.
        if (alive && recognizing_) {
            recognizing_ = false;
            Q_EMIT recognizingChanged();
        }
    });
    std::optional<QString> text;
    const std::shared_ptr<CodeScanner> codes = serviceOf(&PageServices::codes, services_, this);
    if (codes) {
        auto run = codes->decode(url);
        text = co_await std::move(run);
    }
    if (!alive) {
        co_return;
    }
    // A timer left running could lower the notice of a recognition started later.
    notice.cancel();
    if (recognizing_) {
        recognizing_ = false;
        Q_EMIT recognizingChanged();
    }
    if (!shown_) {
        co_return;
    }
    if (!text || text->isEmpty()) {
        AppToast::instance().show(QStringLiteral("未发现二维码或无法识别"), AppToast::Info);
        co_return;
    }
    if (codes) {
        // The view may close the viewer in answer to this signal. The open() that follows relies
        // only on codes and text, which belong to the coroutine.
        Q_EMIT codeHandedOver();
        codes->open(*text);
    }
}

}  // namespace qv::ui
