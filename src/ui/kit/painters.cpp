/*
 * Draws small pieces of the interface with QPainter: a die face, signal bars, editor strokes, a
 * starry background and a menu's arrow. Free functions compute positions and sizes from plain
 * numbers, and the painters scale the results to the item or image they draw on. A property setter
 * stores its value, emits its signal and calls update(), which only schedules a repaint; paint()
 * later reads the stored fields. The two backgrounds keep no state and draw through static
 * paintInto functions, which take any painter and size.
 */
#include "ui/kit/painters.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <random>

namespace qv::ui {

double strokeWidthFor(double widthFactor, double imageWidth) { return std::clamp(widthFactor * imageWidth, 2.0, 18.0); }

// With the image at (10, 20) and 200 x 100 in size, the point (0.5, 0.25) lands at (110, 45).
// Nothing is clamped, so a fraction outside 0..1 lands outside the image.
QPointF mapStrokePoint(const QPointF& point, const QRectF& image) {
    return {image.left() + point.x() * image.width(), image.top() + point.y() * image.height()};
}

QList<QPointF> dicePips(int value) {
    const QList<QPointF> four{{0.3, 0.3}, {0.7, 0.3}, {0.3, 0.7}, {0.7, 0.7}};
    switch (value) {
        case 1:
            return {{0.5, 0.5}};
        case 3:
            return {{0.3, 0.3}, {0.5, 0.5}, {0.7, 0.7}};
        case 4:
            return four;
        case 5:
            return four + QList<QPointF>{{0.5, 0.5}};
        case 6:
            // Three rows need more room: at 0.26, 0.5 and 0.74 the pips, 0.15 of the side across,
            // leave gaps of 0.09, where rows at 0.3 and 0.7 would leave 0.05.
            return {{0.3, 0.26}, {0.7, 0.26}, {0.3, 0.5}, {0.7, 0.5}, {0.3, 0.74}, {0.7, 0.74}};
        default:
            return {{0.3, 0.3}, {0.7, 0.7}};
    }
}

// Faces 1 and 4 have red pips, all others near-black ones, including values outside 1..6.
QColor dicePipColor(int value) {
    return value == 1 || value == 4 ? QColor(0xE5, 0x39, 0x35) : QColor(0x11, 0x11, 0x11);
}

// The width is cut into five equal slots, with bars in slots 0, 2 and 4 and gaps between. In a 15
// x 12 box, bar 1 spans x from 6 to 9 and y from 4 down to 12; all bars stand on the bottom edge.
QRectF signalBarRect(int j, double width, double height) {
    const double left = 2.0 * j * width / 5;
    const double right = (2.0 * j + 1) * width / 5;
    const double top = height - (j + 1) * height / 3;
    return QRectF(QPointF(left, top), QPointF(right, height));
}

BubbleMenuGeometry bubbleMenuGeometry(const QRectF& anchor, double mediaWidth, int itemCount, double heightFactor) {
    constexpr double kWidth = 200;
    constexpr double kArrow = 7;
    BubbleMenuGeometry g;
    g.width = kWidth;
    // The menu is centred on the anchor until its right edge would come within 16 of the window's.
    // With a centre at 350 in a window 400 wide, right falls from 450 to 384 and left becomes 184.
    double right = anchor.center().x() + kWidth / 2;
    if (right > mediaWidth - 16) {
        right = mediaWidth - 16;
    }
    g.left = right - kWidth;
    // This is the arrow's left corner, half its width before the anchor's centre: 350 - 184 - 7 =
    // 159 in that case, and 93 for a centred menu. The clamp to 20..160 keeps the arrow off the
    // menu's corners.
    g.arrowOffset = std::clamp(anchor.center().x() - g.left - kArrow, 20.0, kWidth - 40);
    g.top = anchor.bottom() + 6 * heightFactor;
    // The arrow's height is added after scaling, so it stays 7 at any factor: three items at
    // factor 1 give 132 + 16 + 7 = 155.
    g.height = (44.0 * itemCount + 16) * heightFactor + kArrow;
    return g;
}

// ---- DiceFacePainter ----

DiceFacePainter::DiceFacePainter(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void DiceFacePainter::setValue(int value) {
    // An unchanged value neither notifies bindings nor costs a repaint.
    if (value == value_) {
        return;
    }
    value_ = value;
    Q_EMIT valueChanged();
    update();
}

void DiceFacePainter::paint(QPainter* p) {
    const double w = width();
    const double h = height();
    const double s = w;
    const double radius = 0.18 * s;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    // The blurred shadow, as a few widening layers of the same total alpha.
    const double sigma = 0.035 * s;
    constexpr int kLayers = 4;
    for (int i = kLayers; i >= 1; --i) {
        // The widest layer is drawn first. For a side of 100, sigma is 3.5 and the layers grow by
        // 5.25, 3.94, 2.63 and 1.31.
        const double grow = sigma * i / kLayers * 1.5;
        // Integer division gives each layer an alpha of 9 (38 / 4), so the shadow is darkest where
        // all four overlap.
        p->setBrush(QColor(0, 0, 0, 0x26 / kLayers));
        p->drawRoundedRect(QRectF(-grow, 0.025 * s - grow, w + 2 * grow, h + 2 * grow), radius + grow, radius + grow);
    }
    const QRectF face(0, 0, w, h);
    p->setBrush(QColor(0xFD, 0xFD, 0xFD));
    p->drawRoundedRect(face, radius, radius);
    QPen border(QColor(0, 0, 0, 51));
    // The floor of 1 keeps the border visible on small dice: a side of 30 would give only 0.75.
    border.setWidthF(std::max(1.0, 0.025 * s));
    p->setPen(border);
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(face, radius, radius);
    p->setPen(Qt::NoPen);
    p->setBrush(dicePipColor(value_));
    for (const QPointF& pip : dicePips(value_)) {
        p->drawEllipse(QPointF(pip.x() * w, pip.y() * h), 0.075 * s, 0.075 * s);
    }
}

// ---- SignalBarsPainter ----

SignalBarsPainter::SignalBarsPainter(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SignalBarsPainter::setActiveCount(int count) {
    if (count == activeCount_) {
        return;
    }
    activeCount_ = count;
    Q_EMIT changed();
    update();
}

void SignalBarsPainter::setActiveColor(const QColor& color) {
    if (color == activeColor_) {
        return;
    }
    activeColor_ = color;
    Q_EMIT changed();
    update();
}

void SignalBarsPainter::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    for (int j = 0; j < 3; ++j) {
        // The count is not clamped when set; this comparison lights no bar for zero or less and
        // all three for 3 or more.
        p->setBrush(j < activeCount_ ? activeColor_ : QColor(255, 255, 255, 51));
        p->drawRoundedRect(signalBarRect(j, width(), height()), 1, 1);
    }
}

// ---- ImageEditorStrokePainter ----

ImageEditorStrokePainter::ImageEditorStrokePainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ImageEditorStrokePainter::setStrokes(const QVariantList& strokes) {
    // There is no equality check here or in setCurrent, so each assignment notifies and repaints.
    strokes_ = strokes;
    Q_EMIT changed();
    update();
}

void ImageEditorStrokePainter::setCurrent(const QVariant& current) {
    current_ = current;
    Q_EMIT changed();
    update();
}

void ImageEditorStrokePainter::setImageRect(const QRectF& rect) {
    if (rect == imageRect_) {
        return;
    }
    // Strokes are kept as fractions and mapped while painting, so a resized image needs only a new
    // rectangle.
    imageRect_ = rect;
    Q_EMIT changed();
    update();
}

// Missing keys fall back to defaults: no points makes paintStroke draw nothing, and a width factor
// of 0 is raised to its minimum of 2.
ImageEditorStroke ImageEditorStrokePainter::strokeFromVariant(const QVariant& value) {
    const QVariantMap map = value.toMap();
    ImageEditorStroke stroke;
    stroke.color = map.value(QStringLiteral("color")).value<QColor>();
    stroke.widthFactor = map.value(QStringLiteral("widthFactor")).toDouble();
    for (const QVariant& point : map.value(QStringLiteral("points")).toList()) {
        const QVariantMap xy = point.toMap();
        stroke.points.append(
            QPointF(xy.value(QStringLiteral("x")).toDouble(), xy.value(QStringLiteral("y")).toDouble()));
    }
    return stroke;
}

void ImageEditorStrokePainter::paintStroke(QPainter* p, const ImageEditorStroke& stroke, const QRectF& image) {
    if (stroke.points.isEmpty()) {
        return;
    }
    QPen pen(stroke.color);
    pen.setWidthF(strokeWidthFor(stroke.widthFactor, image.width()));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // A path with a single point has no segment to stroke, so a tap is drawn as a point, which the
    // round cap makes a dot of the pen's width.
    if (stroke.points.size() == 1) {
        p->drawPoint(mapStrokePoint(stroke.points.first(), image));
        return;
    }
    QPainterPath path(mapStrokePoint(stroke.points.first(), image));
    for (qsizetype i = 1; i < stroke.points.size(); ++i) {
        path.lineTo(mapStrokePoint(stroke.points[i], image));
    }
    p->drawPath(path);
}

void ImageEditorStrokePainter::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    // Later strokes cover earlier ones, and the current stroke goes on top of them all. Each is
    // converted from its map again on every paint.
    for (const QVariant& stroke : strokes_) {
        paintStroke(p, strokeFromVariant(stroke), imageRect_);
    }
    if (current_.isValid() && !current_.isNull()) {
        paintStroke(p, strokeFromVariant(current_), imageRect_);
    }
}

// ---- backgrounds ----

StarfieldBackgroundPainter::StarfieldBackgroundPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void StarfieldBackgroundPainter::paint(QPainter* p) { paintInto(p, width(), height()); }

void StarfieldBackgroundPainter::paintInto(QPainter* p, double w, double h) {
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, w, h);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(0x0B, 0x1A, 0x33));
    sky.setColorAt(0.5, QColor(0x10, 0x20, 0x40));
    sky.setColorAt(1, QColor(0x15, 0x28, 0x4D));
    p->fillRect(box, sky);
    // Centres in alignment coordinates (-1..1 across the box), radii as
    // fractions of the shorter side.
    auto glow = [&](double ax, double ay, double radius, QColor color, double opacity) {
        // For a width of 400, ax = -0.6 puts the centre at x = 200 - 120 = 80.
        const QPointF centre(w / 2 + ax * w / 2, h / 2 + ay * h / 2);
        QRadialGradient gradient(centre, radius * std::min(w, h));
        color.setAlphaF(float(opacity));
        gradient.setColorAt(0, color);
        // The same colour at zero alpha ends the gradient, so the glow fades without a change of
        // hue and the rest of the box stays untouched.
        color.setAlphaF(0);
        gradient.setColorAt(1, color);
        p->fillRect(box, gradient);
    };
    glow(-0.6, -0.3, 1.2, QColor(0x1A, 0x3A, 0x6D), 0.30);
    glow(0.7, 0.1, 0.8, QColor(0x1A, 0x4A, 0x7A), 0.20);

    // A new generator on every paint: every paint shows the same sky.
    std::mt19937_64 generator(84);
    // The top 53 bits, scaled by 2^-53, give a double in [0, 1). The standard fixes this
    // generator's output but not that of its distributions, so this keeps the sky alike across
    // libraries.
    auto next = [&generator] { return double(generator() >> 11) * 0x1.0p-53; };
    p->setPen(Qt::NoPen);
    for (int i = 0; i < 120; ++i) {
        // The order of the draws is part of the picture: each star takes four numbers, so adding,
        // dropping or swapping one changes the stars after it, the eight bright ones below
        // included.
        const double x = next() * w;
        const double y = next() * h;
        const double radius = 0.3 + 1.2 * next();
        const double opacity = 0.2 + 0.6 * next();
        p->setBrush(QColor(255, 255, 255, int(opacity * 255)));
        p->drawEllipse(QPointF(x, y), radius, radius);
    }
    for (int i = 0; i < 8; ++i) {
        const double x = next() * w;
        // The bright stars stay in the upper 70 percent of the box.
        const double y = next() * 0.7 * h;
        const double radius = 1.5 + 1.5 * next();
        p->setBrush(QColor(255, 255, 255, int(0.7 * 255)));
        p->drawEllipse(QPointF(x, y), radius, radius);
        p->setBrush(QColor(255, 255, 255, int(0.15 * 255)));
        p->drawEllipse(QPointF(x, y), 3 * radius, 3 * radius);
    }
}

BubbleMenuArrowPainter::BubbleMenuArrowPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void BubbleMenuArrowPainter::paint(QPainter* p) { paintInto(p, width(), height()); }

void BubbleMenuArrowPainter::paintInto(QPainter* p, double w, double h) {
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath path(QPointF(w / 2, 0));
    // The sides curve inwards from the tip at the top centre to the full width at the bottom. The
    // control points sit a fixed 2 pixels from the centre line, whatever the arrow's size.
    path.quadTo(w / 2 + 2, 0.4 * h, w, h);
    path.lineTo(0, h);
    path.quadTo(w / 2 - 2, 0.4 * h, w / 2, 0);
    path.closeSubpath();
    p->fillPath(path, QColor(0x3A, 0x3D, 0x47));
}

}  // namespace qv::ui
