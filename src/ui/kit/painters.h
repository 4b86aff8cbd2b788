#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVariantList>

namespace qv::ui {

// ---- geometry shared by the painters and their tests ----

// A stroke of the image editor: points as fractions of the displayed image,
// the width as a fraction of its width.
struct ImageEditorStroke {
    QColor color;
    QList<QPointF> points;
    double widthFactor = 0;
};

// Clamped to 2..18 logical pixels.
double strokeWidthFor(double widthFactor, double imageWidth);
QPointF mapStrokePoint(const QPointF& point, const QRectF& image);

// The pips of a face value; a value outside 1..6 gives those of 2.
QList<QPointF> dicePips(int value);
QColor dicePipColor(int value);

// Bar j of three, in a W x H box, rising to the right.
QRectF signalBarRect(int j, double width, double height);

// Where the bubble menu goes for an anchor rectangle in a window of the
// given width (design units are logical pixels here: the width factor is 1).
struct BubbleMenuGeometry {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double arrowOffset = 0;  // from the menu's left edge
};
BubbleMenuGeometry bubbleMenuGeometry(const QRectF& anchor, double mediaWidth, int itemCount,
                                      double heightFactor = 1.0);

// ---- painted views ----

class DiceFacePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit DiceFacePainter(QQuickItem* parent = nullptr);
    int value() const { return value_; }
    void setValue(int value);
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void valueChanged();

private:
    int value_ = 1;
};

class SignalBarsPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int activeCount READ activeCount WRITE setActiveCount NOTIFY changed)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor NOTIFY changed)
public:
    explicit SignalBarsPainter(QQuickItem* parent = nullptr);
    int activeCount() const { return activeCount_; }
    void setActiveCount(int count);
    QColor activeColor() const { return activeColor_; }
    void setActiveColor(const QColor& color);
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void changed();

private:
    int activeCount_ = 0;
    QColor activeColor_ = Qt::green;
};

// Strokes over the displayed image. strokes: a list of maps {color,
// points: [{x, y}], widthFactor}; current: one such map or nothing.
class ImageEditorStrokePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList strokes READ strokes WRITE setStrokes NOTIFY changed)
    Q_PROPERTY(QVariant current READ current WRITE setCurrent NOTIFY changed)
    Q_PROPERTY(QRectF imageRect READ imageRect WRITE setImageRect NOTIFY changed)
public:
    explicit ImageEditorStrokePainter(QQuickItem* parent = nullptr);
    QVariantList strokes() const { return strokes_; }
    void setStrokes(const QVariantList& strokes);
    QVariant current() const { return current_; }
    void setCurrent(const QVariant& current);
    QRectF imageRect() const { return imageRect_; }
    void setImageRect(const QRectF& rect);
    void paint(QPainter* painter) override;

    static void paintStroke(QPainter* painter, const ImageEditorStroke& stroke, const QRectF& image);
    static ImageEditorStroke strokeFromVariant(const QVariant& value);

Q_SIGNALS:
    void changed();

private:
    QVariantList strokes_;
    QVariant current_;
    QRectF imageRect_;
};

class StarfieldBackgroundPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit StarfieldBackgroundPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    static void paintInto(QPainter* painter, double width, double height);
};

class BubbleMenuArrowPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BubbleMenuArrowPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    static void paintInto(QPainter* painter, double width, double height);
};

}  // namespace qv::ui
