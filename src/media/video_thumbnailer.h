#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// The first frame of a video as a JPEG file, fitted within maxWidth x
// maxHeight with its aspect kept (never enlarged), decoded by the media
// engine on a worker thread. Answers whether targetPath was written; a
// video that gives no frame within boundMs gives false. Throws when the
// engine cannot be used at all.
inline constexpr qint64 kVideoThumbnailBoundMs = 10'000;
QCoro::Task<bool> saveVideoThumbnail(QString videoPath, QString targetPath, int maxWidth = 512, int maxHeight = 512,
                                     int quality = 75, qint64 boundMs = kVideoThumbnailBoundMs);

// The thumbnail of a video to send: targetPath once the frame was written
// and the file is there, else none. Errors of the engine reach the caller.
QCoro::Task<std::optional<QString>> createVideoThumbnail(QString videoPath, QString targetPath);

}  // namespace qv
