#include "ui/composer/edited_image.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/base/clock.h"
#include "core/sdk/sdk_paths.h"

namespace qv::ui {

double burnInThickness(double widthFraction, int pixelWidth) {
    return std::clamp(widthFraction * pixelWidth, 2.0, 24.0);
}

QImage burnInStrokes(const QImage& picture, const QList<ImageEditorStroke>& strokes) {
    // Drawn in a format every codec can take and QPainter draws on directly;
    // the copy, not the picture the page keeps.
    QImage copy =
        picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = copy.width();
    const int h = copy.height();
    // Pixel (x, y) is the square from (x, y) to (x + 1, y + 1): its centre is
    // where a point of that pixel goes, so that a line of odd thickness
    // covers whole rows.
    const auto at = [w, h](const QPointF& f) {
        return QPointF(std::round(f.x() * w) + 0.5, std::round(f.y() * h) + 0.5);
    };
    for (const ImageEditorStroke& stroke : strokes) {
        if (stroke.points.isEmpty()) {
            continue;
        }
        const QColor color = stroke.color;
        const double t = burnInThickness(stroke.widthFactor, w);
        if (stroke.points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(at(stroke.points.first()), t / 2, t / 2);
            continue;
        }
        QPen pen(color);
        pen.setWidthF(t);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path(at(stroke.points.first()));
        for (qsizetype i = 1; i < stroke.points.size(); ++i) {
            path.lineTo(at(stroke.points[i]));
        }
        painter.drawPath(path);
    }
    painter.end();
    return copy;
}

bool editedImageIsJpeg(const QString& sourcePath) {
    const QString lower = sourcePath.toLower();
    return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"));
}

QString editedImagePath(const QString& extension, const QString& prefix) {
    QString ext = extension;
    if (ext.startsWith(QLatin1Char('.'))) {
        ext.remove(0, 1);
    }
    const QString folder = temporaryDirectory();
    QDir().mkpath(folder);
    return QDir(folder).filePath(prefix + QLatin1Char('_') + QString::number(Clock::instance().nowMs()) +
                                 QLatin1Char('.') + ext);
}

QByteArray encodeEditedImage(const QImage& picture, bool isJpeg) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (isJpeg) {
        // JPEG keeps no alpha: what was transparent shows on white.
        QImage flat = picture;
        if (picture.hasAlphaChannel()) {
            flat = QImage(picture.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, picture);
        }
        return flat.save(&buffer, "JPEG", 92) ? bytes : QByteArray();
    }
    return picture.save(&buffer, "PNG") ? bytes : QByteArray();
}

QImage decodeImageBytes(const QByteArray& bytes) { return QImage::fromData(bytes); }

}  // namespace qv::ui
