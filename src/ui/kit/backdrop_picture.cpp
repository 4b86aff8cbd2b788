/*
 * Turns one grab of a window into a still image and paints it stretched over the item. capture()
 * cuts the sharp part from the untouched grab, then has softened() shrink the grab and blur the
 * smaller image. New and released pictures alike pass through setPicture(), which notifies and
 * asks for a repaint.
 */
#include "ui/kit/backdrop_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qv::ui {
namespace {

// The widths of three box passes whose sum approximates a Gaussian of
// sigma: the odd widths around the ideal one, as many of the smaller as
// brings the variance closest.
std::array<int, 3> backdropBoxWidths(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    // An even width has no centre pixel, so no whole radius on both sides describes it.
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) / (-4.0 * lower - 4.0);
    // Sigma 2.5 gives an ideal width of 5.1, so the choice is 5 or 7; m is 69 / 24 = 2.875, which
    // rounds to 3, and all three passes are 5 wide.
    const int smaller = std::clamp(int(std::lround(m)), 0, passes);
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i) widths[size_t(i)] = i < smaller ? lower : upper;
    return widths;
}

// One box pass along a line of `count` pixels: read `inStride` words
// apart from `in`, written `outStride` words apart to `out`; the line's
// ends repeat beyond it.
void backdropBoxLine(const QRgb* in, int inStride, QRgb* out, int outStride, int count, int radius) {
    // `in` and `out` must not overlap: pixels are read again when they leave the box, after output
    // near them was written.
    const auto at = [&](int i) { return in[std::clamp(i, 0, count - 1) * inStride]; };
    const int width = 2 * radius + 1;
    int a = 0, r = 0, g = 0, b = 0;
    for (int i = -radius; i <= radius; ++i) {
        const QRgb p = at(i);
        a += qAlpha(p);
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
    }
    for (int i = 0; i < count; ++i) {
        // Adding half the width before dividing rounds to the nearest value instead of down.
        out[i * outStride] =
            qRgba((r + width / 2) / width, (g + width / 2) / width, (b + width / 2) / width, (a + width / 2) / width);
        // The sums slide by one pixel, so the cost per pixel does not grow with the radius.
        const QRgb leaving = at(i - radius);
        const QRgb entering = at(i + radius + 1);
        a += qAlpha(entering) - qAlpha(leaving);
        r += qRed(entering) - qRed(leaving);
        g += qGreen(entering) - qGreen(leaving);
        b += qBlue(entering) - qBlue(leaving);
    }
}

}  // namespace

BackdropPicture::BackdropPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void BackdropPicture::setBlurRadius(qreal radius) {
    if (qFuzzyCompare(blurRadius_, radius)) return;
    blurRadius_ = radius;
    // No repaint here: the blur is applied in capture(), and a picture already held keeps the one
    // it has.
    Q_EMIT blurRadiusChanged();
}

void BackdropPicture::setRadius(qreal radius) {
    if (qFuzzyCompare(radius_, radius)) return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    update();
}

QImage BackdropPicture::softened(const QImage& source, qreal sigma, int maxSide) {
    if (source.isNull() || maxSide <= 0) return {};
    const int longer = std::max(source.width(), source.height());
    // Blurring hides the detail a reduction loses: a quarter of the size
    // for the default softening, less for a light one, more for a window
    // larger than the bound.
    const double byBlur = std::clamp(sigma / 2.5, 1.0, 4.0);
    // The strongest of the three reductions wins. A 3840 pixel side with sigma 20 has byBlur 4 but
    // needs 8 to fit 480, so the factor is 8 and the sigma left to apply is 2.5.
    const double factor = std::max({1.0, byBlur, double(longer) / maxSide});
    // A very thin source would otherwise round down to a side of 0 and give a null image.
    const QSize size(std::max(1, int(std::floor(source.width() / factor))),
                     std::max(1, int(std::floor(source.height() / factor))));
    // Premultiplied pixels can be averaged channel by channel without transparent ones tinting
    // their neighbours, and 32 bits each allows the QRgb access below.
    QImage image = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    const double reducedSigma = sigma / factor;
    if (reducedSigma <= 0) return image;

    const int w = image.width();
    const int h = image.height();
    std::vector<QRgb> scratch(size_t(w) * size_t(h));
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const int stride = int(image.bytesPerLine() / 4);
    // Each pass goes along the rows into scratch and down the columns back into the image, so the
    // result ends up in the image.
    for (int width : backdropBoxWidths(reducedSigma)) {
        const int radius = (width - 1) / 2;
        for (int y = 0; y < h; ++y)
            backdropBoxLine(pixels + y * stride, 1, scratch.data() + size_t(y) * w, 1, w, radius);
        for (int x = 0; x < w; ++x) backdropBoxLine(scratch.data() + x, w, pixels + x, stride, h, radius);
    }
    return image;
}

bool BackdropPicture::capture(QQuickItem* inWindow, BackdropPicture* sharpPart, const QRectF& sharpRect) {
    QQuickWindow* window = inWindow ? inWindow->window() : nullptr;
    // The width is checked because the scale below divides by it.
    const QImage grab = window && window->width() > 0 ? window->grabWindow() : QImage();
    if (grab.isNull()) {
        release();
        if (sharpPart) sharpPart->release();
        return false;
    }
    // The grab is in device pixels.
    const qreal scale = qreal(grab.width()) / window->width();
    if (sharpPart) {
        // Rounds outwards to whole pixels: at scale 1.5, x 101 and width 51 cover 151.5 to 228, so
        // columns from 151 up to 228 are kept.
        const QRect region =
            QRectF(sharpRect.x() * scale, sharpRect.y() * scale, sharpRect.width() * scale, sharpRect.height() * scale)
                .toAlignedRect()
                .intersected(grab.rect());
        // copy() takes a null rectangle to mean the whole image, so an empty region has to be
        // caught first.
        sharpPart->setPicture(region.isEmpty() ? QImage() : grab.copy(region));
    }
    // blurRadius_ is in logical pixels and the grab in device pixels: 10 becomes sigma 20 at scale
    // 2.
    setPicture(softened(grab, blurRadius_ * scale));
    return true;
}

void BackdropPicture::release() { setPicture(QImage()); }

void BackdropPicture::setPicture(QImage picture) {
    const bool had = !picture_.isNull();
    picture_ = std::move(picture);
    // Silent only when there was no picture before and there is none now.
    if (had || !picture_.isNull()) Q_EMIT pictureChanged();
    update();
}

void BackdropPicture::paint(QPainter* painter) {
    if (picture_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius_ > 0) {
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(boundingRect(), radius_, radius_);
        painter->setClipPath(shape);
    }
    painter->drawImage(boundingRect(), picture_);
}

}  // namespace qv::ui
