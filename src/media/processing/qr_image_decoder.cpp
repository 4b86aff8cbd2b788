/*
 * Reads a picture as 8-bit grey, lets ZXing search it for a code and hands the text back from a
 * pool job; an exception in the job is not caught here and reaches whoever awaits the task.
 */
#include "media/processing/qr_image_decoder.h"

#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <ReadBarcode.h>
#include <qcoro/qcorofuture.h>

namespace qv {
namespace {

std::optional<QString> scan(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    constexpr int kLongest = 2048;
    if (size.isValid() && std::max(size.width(), size.height()) > kLongest) {
        // 4000 x 3000 becomes 2048 x 1536; the box is square, so a rotation applied after the
        // scaling keeps the limit.
        reader.setScaledSize(size.scaled(kLongest, kLongest, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) {
        return std::nullopt;
    }
    // The view borrows the pixels, so image must outlive the scan. QImage pads its rows to 4
    // bytes, hence the explicit stride: 301 grey pixels take 304 bytes.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setTryHarder(true));
    if (!result.isValid()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdWString(result.text());
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

QCoro::Task<std::optional<QString>> decodeQrFromImageFile(QString path) {
    auto job = [path] { return scan(path); };
    QFuture<std::optional<QString>> running = QtConcurrent::run(std::move(job));
    const std::optional<QString> text = co_await running;
    co_return text;
}

}  // namespace qv
