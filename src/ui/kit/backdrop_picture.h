#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// A still picture of the window, shown behind an overlay: one grab of the
// window when capture() is called, softened once on the CPU at a reduced
// size and from then on drawn as a plain image, so that the overlay costs
// no work per frame and draws on every renderer (the software one too).
// The softened picture is at most kMaxSide pixels on its longer side
// whatever the window's size; a sharp part keeps the device pixels of its
// region only. release() lets the picture go.
class BackdropPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The softening's standard deviation in logical pixels.
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)
    // Corners drawn rounded by this radius (logical pixels), so that a part
    // cut from the window can follow the shape it shows.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(int pictureWidth READ pictureWidth NOTIFY pictureChanged)
    Q_PROPERTY(int pictureHeight READ pictureHeight NOTIFY pictureChanged)

public:
    static constexpr int kMaxSide = 480;

    explicit BackdropPicture(QQuickItem* parent = nullptr);

    qreal blurRadius() const { return blurRadius_; }
    void setBlurRadius(qreal radius);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool hasPicture() const { return !picture_.isNull(); }
    int pictureWidth() const { return picture_.width(); }
    int pictureHeight() const { return picture_.height(); }

    // Grabs the window that `inWindow` is shown in, once, and keeps it
    // softened as this item's picture. When `sharpPart` is given it gets
    // the unsoftened region `sharpRect` (window coordinates) of the same
    // grab. False, and nothing kept, when there is no window to grab.
    Q_INVOKABLE bool capture(QQuickItem* inWindow, BackdropPicture* sharpPart = nullptr,
                             const QRectF& sharpRect = QRectF());
    Q_INVOKABLE void release();

    void paint(QPainter* painter) override;

    // The picture reduced so that its longer side is at most maxSide and by
    // at least a quarter when blurred, then blurred with a Gaussian of sigma
    // (in the source's pixels) approximated by three box passes. The
    // borders repeat their edge pixels, so an even picture stays even.
    static QImage softened(const QImage& source, qreal sigma, int maxSide = kMaxSide);

Q_SIGNALS:
    void blurRadiusChanged();
    void radiusChanged();
    void pictureChanged();

private:
    void setPicture(QImage picture);

    qreal blurRadius_ = 10;
    qreal radius_ = 0;
    QImage picture_;
};

}  // namespace qv::ui
