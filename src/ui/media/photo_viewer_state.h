#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv {
class MediaDownloader;
class MediaTransferService;
class OssFailbackImageCache;
}  // namespace qv

namespace qv::ui {

class PageServices;

// The full-screen viewer of network pictures: paging that stops while two
// pointers are down or the picture is magnified, the position counter,
// saving to the pictures folder and code recognition.
class PhotoViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList imageUrls READ imageUrls WRITE setImageUrls NOTIFY imageUrlsChanged)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY imageUrlsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int activePointers READ activePointers NOTIFY pagingChanged)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY pagingChanged)
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled NOTIFY pagingChanged)
    Q_PROPERTY(bool counterVisible READ counterVisible NOTIFY imageUrlsChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY currentIndexChanged)
    Q_PROPERTY(bool recognizing READ recognizing NOTIFY recognizingChanged)

public:
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 3.5;
    static constexpr qint64 kNoticeMs = 10'000;

    // Made in QML: the services of its engine; made elsewhere: the ones it
    // is handed (none: a transfer service of the platform's folders, no
    // scanner, so nothing found).
    explicit PhotoViewerState(QObject* parent = nullptr);
    explicit PhotoViewerState(PageServices* services, QObject* parent = nullptr);
    ~PhotoViewerState() override;

    QStringList imageUrls() const { return imageUrls_; }
    void setImageUrls(const QStringList& urls);
    int initialIndex() const { return initialIndex_; }
    void setInitialIndex(int index);
    int currentIndex() const { return currentIndex_; }
    int activePointers() const { return activePointers_; }
    bool zoomed() const { return zoomed_; }
    bool swipeEnabled() const { return activePointers_ < 2 && !zoomed_; }
    bool counterVisible() const { return imageUrls_.size() >= 2; }
    QString counterText() const;
    bool recognizing() const { return recognizing_; }
    Q_INVOKABLE QString urlAt(int index) const { return imageUrls_.value(index); }
    // A gallery opened at the tapped picture: the whole list, and the
    // tapped one's position (the first picture when it is not in the list).
    Q_INVOKABLE void openGallery(const QStringList& urls, int index);
    // The position of the tapped picture among urls, 0 when it is not there.
    Q_INVOKABLE static int galleryIndexOf(const QStringList& urls, const QString& tapped);

    Q_INVOKABLE void pointerDown();
    Q_INVOKABLE void pointerUp();
    // A page's magnification changed (largest scale along an axis).
    Q_INVOKABLE void zoomChanged(int index, double scale);
    // The pager moved to index: the page left is shown unzoomed next time.
    Q_INVOKABLE void pageChanged(int index);
    Q_INVOKABLE void saveImage(const QString& url);
    Q_INVOKABLE void recognizeQrCode(const QString& url);
    // The viewer was closed: later answers show nothing.
    Q_INVOKABLE void closed();

    QCoro::Task<void> runSave(QString url);
    QCoro::Task<void> runRecognize(QString url);

Q_SIGNALS:
    void imageUrlsChanged();
    void currentIndexChanged();
    void pagingChanged();
    void recognizingChanged();
    void resetZoomRequested(int index);
    // A code was found and is being handed to the page it opens, which
    // takes the viewer's place: the view closes the viewer.
    void codeHandedOver();

private:
    QPointer<PageServices> services_;
    QStringList imageUrls_;
    int initialIndex_ = 0;
    int requestedIndex_ = 0;
    int currentIndex_ = 0;
    int activePointers_ = 0;
    bool zoomed_ = false;
    bool recognizing_ = false;
    bool shown_ = true;
    LifeGuard guard_;
};

}  // namespace qv::ui
