/*
 * Runs one freehand drawing session over a picture. The picture is decoded on the thread pool,
 * pointer positions on the canvas become fractions of it, and the strokes are burnt into a copy
 * that the pool encodes and writes. Strokes are accepted only once the decoded picture and the
 * canvas size together give a non-empty imageRect. A stroke grows in current_ and joins strokes_
 * on commit. saving_ keeps new strokes out during the write, and finish sends the one result
 * signal.
 */
#include "ui/composer/image_editor_page_state.h"

#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

#include <qcoro/qcorofuture.h>

#include "core/base/spawn.h"
#include "core/logging/console_log_buffer.h"
#include "ui/composer/edited_image.h"

namespace qv::ui {
namespace {

QVariantMap editorStrokeMap(const ImageEditorStroke& stroke) {
    QVariantList points;
    points.reserve(stroke.points.size());
    for (const QPointF& p : stroke.points) {
        points.append(QVariantMap{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}});
    }
    return {{QStringLiteral("color"), stroke.color},
            {QStringLiteral("points"), points},
            {QStringLiteral("widthFactor"), stroke.widthFactor}};
}

// Reads, decodes: a null picture when the file cannot be read or decoded.
QImage editorDecodeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return decodeImageBytes(file.readAll());
}

// Encodes and writes, flushed to disk; whether the whole file was written.
bool editorWriteEncoded(const QImage& picture, bool isJpeg, const QString& path) {
    const QByteArray bytes = encodeEditedImage(picture, isJpeg);
    if (bytes.isEmpty()) {
        return false;
    }
    QFile file(path);
    // Comparing the count with the full size also turns a short write into a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return false;
    }
    // QFile buffers its writes, so an error such as a full disk may show only here.
    return file.flush();
}

}  // namespace

ImageEditorPageState::ImageEditorPageState(QObject* parent) : QObject(parent) {}

// Each coroutine holds its own share of this flag, so after a co_await it can still read it when
// the page is gone, and return before touching a member.
ImageEditorPageState::~ImageEditorPageState() { *alive_ = false; }

void ImageEditorPageState::setImagePath(const QString& path) {
    if (!imagePath_.isEmpty() || path.isEmpty()) {
        return;
    }
    imagePath_ = path;
    Q_EMIT imagePathChanged();
    spawn(loadImage(path), QStringLiteral("picture editor load"));
}

QCoro::Task<void> ImageEditorPageState::loadImage(QString path) {
    const std::shared_ptr<bool> alive = alive_;
    auto job = [path] { return editorDecodeFile(path); };
    QFuture<QImage> future = QtConcurrent::run(std::move(job));
    QImage picture = co_await future;
    if (!*alive || picture.isNull()) {
        // An unreadable picture keeps the loading look; back still leaves.
        co_return;
    }
    decoded_ = std::move(picture);
    Q_EMIT loadedChanged();
    // imageRect depends on the decoded size too: it was empty until now, even with the canvas size
    // set.
    Q_EMIT geometryChanged();
}

void ImageEditorPageState::setCanvasSize(const QSizeF& size) {
    if (size == canvas_) {
        return;
    }
    canvas_ = size;
    Q_EMIT geometryChanged();
}

QRectF ImageEditorPageState::imageRectFor(const QSizeF& canvas, const QSize& picture) {
    if (picture.width() <= 0 || picture.height() <= 0 || canvas.width() <= 0 || canvas.height() <= 0) {
        return {};
    }
    const double a = double(picture.width()) / picture.height();
    const double W = canvas.width();
    const double H = canvas.height();
    // A picture wider in shape than the canvas fills its width, any other its height. In an
    // 800x600 canvas, 1600x900 gives (0, 75, 800, 450) and 600x1200 gives (250, 0, 300, 600).
    if (a > W / H) {
        return {0, (H - W / a) / 2, W, W / a};
    }
    return {(W - a * H) / 2, 0, a * H, H};
}

QRectF ImageEditorPageState::imageRect() const { return imageRectFor(canvas_, decoded_.size()); }

void ImageEditorPageState::setPenColor(const QColor& color) {
    if (color == penColor_) {
        return;
    }
    penColor_ = color;
    Q_EMIT penChanged();
}

void ImageEditorPageState::setPenWidth(double width) {
    const double w = std::clamp(width, kMinPenWidth, kMaxPenWidth);
    if (w == penWidth_) {
        return;
    }
    penWidth_ = w;
    Q_EMIT penChanged();
}

QVariantList ImageEditorPageState::palette() {
    return {QColor(0xFF, 0x52, 0x52), QColor(0xFF, 0xFF, 0x00), QColor(0xB2, 0xFF, 0x59), QColor(0x18, 0xFF, 0xFF),
            QColor(0xFF, 0xFF, 0xFF)};
}

QVariantList ImageEditorPageState::strokeMaps() const {
    QVariantList out;
    out.reserve(strokes_.size());
    for (const ImageEditorStroke& s : strokes_) {
        out.append(editorStrokeMap(s));
    }
    return out;
}

QVariant ImageEditorPageState::currentMap() const {
    return current_ ? QVariant(editorStrokeMap(*current_)) : QVariant();
}

std::optional<QPointF> ImageEditorPageState::toImageFraction(const QPointF& point) const {
    const QRectF r = imageRect();
    // The empty check also keeps the divisions below from dividing by zero. The right and bottom
    // edges count as outside. With the rectangle (0, 75, 800, 450), the point (400, 300) becomes
    // (0.5, 0.5).
    if (r.isEmpty() || point.x() < r.left() || point.x() >= r.right() || point.y() < r.top() ||
        point.y() >= r.bottom()) {
        return std::nullopt;
    }
    return QPointF(std::clamp((point.x() - r.left()) / r.width(), 0.0, 1.0),
                   std::clamp((point.y() - r.top()) / r.height(), 0.0, 1.0));
}

void ImageEditorPageState::startStroke(const QPointF& point) {
    const std::optional<QPointF> f = toImageFraction(point);
    if (!f || saving_) {
        return;
    }
    // Colour and width are fixed when the stroke starts, so later pen changes leave it alone. A
    // pen of 6 on a picture shown 800 wide is stored as 0.0075, which burns in as 12 pixels on a
    // picture 1600 pixels wide.
    current_ = ImageEditorStroke{penColor_, {*f}, penWidth_ / imageRect().width()};
    Q_EMIT strokesChanged();
}

void ImageEditorPageState::extendStroke(const QPointF& point) {
    if (!current_) {
        return;
    }
    // Points outside the picture are skipped: leaving and coming back joins
    // the two inside points by a straight segment.
    const std::optional<QPointF> f = toImageFraction(point);
    if (!f) {
        return;
    }
    current_->points.append(*f);
    Q_EMIT strokesChanged();
}

void ImageEditorPageState::commitStroke() {
    if (!current_) {
        return;
    }
    // startStroke puts in the first point, so a tap without movement commits as a single point and
    // is burnt in as a dot.
    if (!current_->points.isEmpty()) {
        strokes_.append(*current_);
    }
    current_.reset();
    Q_EMIT strokesChanged();
}

void ImageEditorPageState::undoStroke() {
    if (strokes_.isEmpty()) {
        return;
    }
    // Takes back the last committed stroke only; one still being drawn in current_ stays.
    strokes_.removeLast();
    Q_EMIT strokesChanged();
}

void ImageEditorPageState::clearStrokes() {
    if (strokes_.isEmpty() && !current_) {
        return;
    }
    strokes_.clear();
    current_.reset();
    Q_EMIT strokesChanged();
}

void ImageEditorPageState::saveEditedImage() {
    if (saving_ || decoded_.isNull() || done_) {
        return;
    }
    // Commits before the emptiness check, so that a stroke still under the pointer is saved too.
    commitStroke();
    if (strokes_.isEmpty()) {
        finish(imagePath_);
        return;
    }
    saving_ = true;
    Q_EMIT savingChanged();
    spawn(save(), QStringLiteral("picture editor save"));
}

QCoro::Task<void> ImageEditorPageState::save() {
    const std::shared_ptr<bool> alive = alive_;
    // The source's extension decides both codec and new name: "a.JPEG" is written as .jpg,
    // "a.webp" as .png.
    const bool isJpeg = editedImageIsJpeg(imagePath_);
    const QString path =
        editedImagePath(isJpeg ? QStringLiteral("jpg") : QStringLiteral("png"), QStringLiteral("chat_edit"));
    // Drawn here, on the UI thread; the slow encoding runs on the pool.
    QImage burnt = burnInStrokes(decoded_, strokes_);
    // The job holds copies and nothing of the page, so it can run to its end after the page is
    // destroyed.
    auto job = [burnt, isJpeg, path] { return editorWriteEncoded(burnt, isJpeg, path); };
    QFuture<bool> future = QtConcurrent::run(std::move(job));
    const bool written = co_await future;
    // This branch uses only locals, which is why it may come before the alive test.
    if (!written) {
        // The page stays in its saving look; back leaves it with no result.
        consoleLog(QStringLiteral("[ImageEditor] writing the edited picture failed path=") + path);
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    finish(path);
}

void ImageEditorPageState::back() { finish(QString()); }

void ImageEditorPageState::finish(const QString& path) {
    if (done_) {
        return;
    }
    // Set before the signal, so a slot that calls back() again gets no second one. After a back
    // during a write, the finish at the end of save() is dropped in the same way.
    done_ = true;
    Q_EMIT finished(path);
}

}  // namespace qv::ui
