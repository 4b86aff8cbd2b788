/*
 * Measures a picture and makes its JPEG thumbnail, with awaitable entry points over blocking Qt
 * image work. processImageNow does the work on whatever thread calls it; processImage and
 * generateImageThumbnail run it through QtConcurrent, the latter keeping just the thumbnail.
 * getImageDimensions has a job of its own that encodes nothing. Calls share no state: paths are
 * copied into the jobs, and an exception in a worker comes back at the co_await, where it is
 * logged and turned into a neutral result.
 */
#include "media/processing/media_processing_service.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include "core/logging/console_log_buffer.h"

namespace qv {
namespace {

// The thumbnail's size for a picture of that size: the longer side becomes
// 512 (the width for a square), aspect kept; within 512 x 512 unchanged.
QSize thumbnailSize(const QSize& size) {
    const int side = MediaProcessingService::kThumbnailSide;
    if (size.width() <= side && size.height() <= side) {
        return size;
    }
    // A 1080 x 2400 picture gives 230 x 512 (1080 * 512 / 2400 = 230.4). The floor of 1 matters
    // for extreme shapes: 10000 x 5 would round to a height of 0, an empty size.
    if (size.width() < size.height()) {
        return {std::max(1, qRound(size.width() * double(side) / size.height())), side};
    }
    return {side, std::max(1, qRound(size.height() * double(side) / size.width()))};
}

}  // namespace

ProcessedImage MediaProcessingService::processImageNow(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats know their size only once decoded.
        const QImage whole = QImageReader(path).read();
        if (whole.isNull()) {
            return {};
        }
        // Read without auto-transform, so this is the stored size, like reader.size(); the swap
        // below still applies to it.
        size = whole.size();
    }
    if (size.width() <= 0 || size.height() <= 0) {
        return {double(size.width()), double(size.height()), std::nullopt};
    }
    // Orientation metadata swaps what the picture shows.
    const QImageIOHandler::Transformations t = reader.transformation();
    // The flag is also part of the 270 degree and the mirrored quarter turns, so one test covers
    // each case where width and height change places.
    const bool swapped = t.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = swapped ? size.transposed() : size;
    const QSize target = thumbnailSize(shown);
    // Scaling comes before the rotation, so the decoder needs the stored orientation: a 4000 x
    // 3000 photo with a quarter turn is shown as 3000 x 4000, its target is 384 x 512, and 512 x
    // 384 is requested.
    reader.setScaledSize(swapped ? target.transposed() : target);
    QImage thumb = reader.read();
    if (thumb.isNull()) {
        return {};
    }
    // The target already carries the aspect, so it is ignored here; keeping it could miss the
    // target by a rounded pixel.
    if (thumb.size() != target) {
        thumb = thumb.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (thumb.hasAlphaChannel()) {
        // JPEG has no alpha: transparent parts on white, not on black.
        QImage flat(thumb.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, thumb);
        painter.end();
        thumb = flat;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding loses just the thumbnail; the dimensions are still reported.
    if (!thumb.save(&buffer, "JPEG", kThumbnailQuality)) {
        return {double(shown.width()), double(shown.height()), std::nullopt};
    }
    return {double(shown.width()), double(shown.height()), jpeg};
}

QCoro::Task<ProcessedImage> MediaProcessingService::processImage(QString path) {
    try {
        auto job = [path] { return processImageNow(path); };
        QFuture<ProcessedImage> future = QtConcurrent::run(std::move(job));
        ProcessedImage result = co_await future;
        co_return result;
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[MediaProcessingService] processImage failed: ") + QString::fromUtf8(e.what()));
        co_return ProcessedImage{};
    }
}

QCoro::Task<std::optional<QByteArray>> MediaProcessingService::generateImageThumbnail(QString path) {
    try {
        auto job = [path] { return processImageNow(path).thumbnailJpeg; };
        QFuture<std::optional<QByteArray>> future = QtConcurrent::run(std::move(job));
        std::optional<QByteArray> result = co_await future;
        co_return result;
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[MediaProcessingService] image thumbnail generation failed: ") +
                   QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::pair<double, double>> MediaProcessingService::getImageDimensions(QString path) {
    try {
        auto job = [path]() -> std::pair<double, double> {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            QSize size = reader.size();
            if (!size.isValid()) {
                // This read applies the orientation itself, so its size is returned as it is; the
                // header's size below still needs the swap.
                const QImage whole = reader.read();
                return whole.isNull() ? std::pair<double, double>{0, 0}
                                      : std::pair<double, double>{double(whole.width()), double(whole.height())};
            }
            if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
                size.transpose();
            }
            return {double(size.width()), double(size.height())};
        };
        QFuture<std::pair<double, double>> future = QtConcurrent::run(std::move(job));
        std::pair<double, double> result = co_await future;
        co_return result;
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[MediaProcessingService] getImageDimensions failed: ") +
                   QString::fromUtf8(e.what()));
        co_return std::pair<double, double>{0, 0};
    }
}

}  // namespace qv
