#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "media/video_playback.h"

namespace qv {
class ImageViewerVideoState;
class MediaTransferService;
class VideoPlayer;
}  // namespace qv

namespace qv::ui {

class CodeScanner;
class MediaBackends;
class PageServices;

// The video state belongs to the media library, which knows no QML: this
// makes it a type of this module, so that views bind to its members.
struct ImageViewerVideoStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ImageViewerVideoState)
    QML_ANONYMOUS
};

// The full-screen viewer of a conversation's pictures and videos: the
// pager's current page and counter, the controls shown or hidden, zoom
// that holds the pager, the video pages' players (one at most, for the page
// in view: ImageViewerVideoState), saving the current item into Downloads
// and recognising a code in the current picture. Items are gallery item
// maps (GalleryMediaItem::fromMap), built when the viewer opens.
//
// A page sets items and initialIndex in no fixed order: while QML builds
// the page both are only kept, and the video side gets its items once, when
// the page is complete. Given them any earlier, a viewer opened on video N
// over a video at 0 would start a player for 0 first.
class ImageViewerPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    // What the views count by: reading items from QML makes a script copy
    // of every item.
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    // The items and the opening index at once, from a MediaGallery; once
    // one is given, items and initialIndex are no longer taken.
    Q_PROPERTY(QObject* gallery READ gallery WRITE setGallery NOTIFY itemsChanged)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY initialIndexChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY currentIndexChanged)
    Q_PROPERTY(bool currentIsVideo READ currentIsVideo NOTIFY currentIndexChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled NOTIFY zoomChanged)
    // One for the viewer's life: the views bind to it from the start, and
    // it holds no pages until the page is complete.
    Q_PROPERTY(qv::ImageViewerVideoState* videoState READ videoState CONSTANT)

public:
    static constexpr double kZoomLock = 1.01;

    // Made in QML: the services of its engine. Made elsewhere: the ones it
    // is handed (none: the engine's player, a transfer service of the
    // platform's folders, the viewers' QR decoder, no code handling).
    explicit ImageViewerPageState(QObject* parent = nullptr);
    explicit ImageViewerPageState(PageServices* services, QObject* parent = nullptr);
    ~ImageViewerPageState() override;

    void classBegin() override;
    void componentComplete() override;

    QVariantList items() const;
    int count() const { return int(items_.size()); }
    QObject* gallery() const { return nullptr; }
    void setGallery(QObject* gallery);
    void setItems(const QVariantList& items);
    int initialIndex() const { return initialIndex_; }
    void setInitialIndex(int index);
    // Both at once, for viewers made outside QML.
    void open(const QVariantList& items, int initialIndex);
    int currentIndex() const { return currentIndex_; }
    QString counterText() const;
    bool currentIsVideo() const { return isVideoAt(currentIndex_); }
    bool controlsVisible() const { return controlsVisible_; }
    bool swipeEnabled() const { return !zoomed_; }
    ImageViewerVideoState* videoState() const { return video_.get(); }

    Q_INVOKABLE bool isVideoAt(int index) const;
    // The picture of a page (full size) or of its thumbnail cell, as a
    // source of the image provider; "" when there is none to show.
    Q_INVOKABLE QString pictureSource(int index) const;
    Q_INVOKABLE QString thumbnailSource(int index) const;
    Q_INVOKABLE void pageChanged(int index);
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void zoomChanged(int index, double scale);
    Q_INVOKABLE void saveCurrent();
    Q_INVOKABLE void recognizeCurrent();
    // The viewer was closed: every player goes, later answers show nothing.
    Q_INVOKABLE void closed();

    QCoro::Task<void> saveToDownloads();
    QCoro::Task<void> runRecognize();
    // The extension the current item is saved under.
    static QString saveExtension(const QVariantMap& item);
    static QString saveExtensionOf(const GalleryMediaItem& item);

Q_SIGNALS:
    void itemsChanged();
    void initialIndexChanged();
    void currentIndexChanged();
    void controlsVisibleChanged();
    void zoomChanged();
    // A code was found and is being handed to the page it opens, which
    // takes the viewer's place: the view closes the viewer.
    void codeHandedOver();

private:
    // Clamps the initial index to the items, moves the current page there
    // and gives the video side the items anew.
    void apply();

    QList<GalleryMediaItem> items_;
    bool fromGallery_ = false;
    int initialIndex_ = 0;
    int currentIndex_ = 0;
    bool building_ = false;
    bool controlsVisible_ = true;
    bool zoomed_ = false;
    bool shown_ = true;
    bool saving_ = false;
    std::shared_ptr<MediaBackends> backends() const;
    void makeVideoState();
    std::shared_ptr<CodeScanner> scanner() const;

    QPointer<PageServices> services_;
    std::unique_ptr<ImageViewerVideoState> video_;
    LifeGuard guard_;
};

}  // namespace qv::ui
