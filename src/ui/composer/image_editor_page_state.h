#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <QtQml/qqmlregistration.h>

#include "ui/kit/painters.h"

namespace qv::ui {

// The picture editor: freehand pen strokes over one local picture, burnt
// into a copy on confirmation. The picture is decoded once off the UI
// thread; strokes are kept as fractions of the picture, so they stay on
// their spots when the canvas is resized. finished carries the new file,
// imagePath itself when nothing was drawn (nothing is written), or "" when
// the user went back; it is emitted at most once.
//
// strokes / current: the painter's maps {color, points: [{x, y}], widthFactor}.
class ImageEditorPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath NOTIFY imagePathChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QSizeF canvasSize READ canvasSize WRITE setCanvasSize NOTIFY geometryChanged)
    Q_PROPERTY(QRectF imageRect READ imageRect NOTIFY geometryChanged)
    Q_PROPERTY(QColor penColor READ penColor WRITE setPenColor NOTIFY penChanged)
    Q_PROPERTY(double penWidth READ penWidth WRITE setPenWidth NOTIFY penChanged)
    Q_PROPERTY(QVariantList palette READ palette CONSTANT)
    Q_PROPERTY(QVariantList strokes READ strokeMaps NOTIFY strokesChanged)
    Q_PROPERTY(QVariant current READ currentMap NOTIFY strokesChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY strokesChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY strokesChanged)

public:
    static constexpr double kMinPenWidth = 3;
    static constexpr double kMaxPenWidth = 16;

    explicit ImageEditorPageState(QObject* parent = nullptr);
    ~ImageEditorPageState() override;

    QString imagePath() const { return imagePath_; }
    // Setting the path starts loading it (once).
    void setImagePath(const QString& path);
    bool loaded() const { return !decoded_.isNull(); }
    bool saving() const { return saving_; }
    QSizeF canvasSize() const { return canvas_; }
    void setCanvasSize(const QSizeF& size);
    // The picture contained in the canvas, aspect kept, centred.
    QRectF imageRect() const;
    static QRectF imageRectFor(const QSizeF& canvas, const QSize& picture);
    QColor penColor() const { return penColor_; }
    void setPenColor(const QColor& color);
    double penWidth() const { return penWidth_; }
    void setPenWidth(double width);
    static QVariantList palette();
    QVariantList strokeMaps() const;
    QVariant currentMap() const;
    bool canUndo() const { return !strokes_.isEmpty(); }
    bool canClear() const { return !strokes_.isEmpty() || current_.has_value(); }
    const QList<ImageEditorStroke>& finishedStrokes() const { return strokes_; }

    // A canvas point as fractions of the picture; none outside it.
    std::optional<QPointF> toImageFraction(const QPointF& point) const;

    Q_INVOKABLE void startStroke(const QPointF& point);
    Q_INVOKABLE void extendStroke(const QPointF& point);
    Q_INVOKABLE void commitStroke();
    Q_INVOKABLE void undoStroke();
    Q_INVOKABLE void clearStrokes();
    Q_INVOKABLE void saveEditedImage();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void imagePathChanged();
    void loadedChanged();
    void savingChanged();
    void geometryChanged();
    void penChanged();
    void strokesChanged();
    void finished(const QString& path);

private:
    QCoro::Task<void> loadImage(QString path);
    QCoro::Task<void> save();
    void finish(const QString& path);

    QString imagePath_;
    QImage decoded_;
    QSizeF canvas_;
    QColor penColor_{0xFF, 0x52, 0x52};
    double penWidth_ = 6;
    QList<ImageEditorStroke> strokes_;
    std::optional<ImageEditorStroke> current_;
    bool saving_ = false;
    bool done_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv::ui
