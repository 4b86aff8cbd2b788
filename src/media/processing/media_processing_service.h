#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "im/content/chat_media.h"

namespace qv {

// Prepares a picture for sending, off the UI thread: its decoded size and
// the upload thumbnail (longest side 512 px, JPEG quality 75; a picture
// within 512 x 512 is re-encoded unscaled). The decoder is asked for the
// thumbnail's size directly where it can decode scaled (JPEG), so a large
// photo never sits in memory at full size. None of these throws: a failure
// is one "[MediaProcessingService]" console line and a neutral answer.
class MediaProcessingService {
public:
    static constexpr int kThumbnailSide = 512;
    static constexpr int kThumbnailQuality = 75;

    static QCoro::Task<ProcessedImage> processImage(QString path);
    static QCoro::Task<std::optional<QByteArray>> generateImageThumbnail(QString path);
    static QCoro::Task<std::pair<double, double>> getImageDimensions(QString path);

    // The work itself, on the calling thread (the tasks run it on a pool).
    static ProcessedImage processImageNow(const QString& path);
};

}  // namespace qv
