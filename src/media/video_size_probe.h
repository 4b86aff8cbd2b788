#pragma once

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "im/content/chat_media.h"

namespace qv {

class VideoPlayer;

// The pixel size of a video before it is sent: the first width and height
// pair, both above 0, that a player reports for the file opened without
// playing; (720, 1280) when none arrives within boundMs. The player is
// released once the answer is known. An error opening the file reaches the
// caller.
inline constexpr qint64 kVideoProbeBoundMs = 15'000;
QCoro::Task<VideoDimensions> probeVideoDimensions(QString path,
                                                  std::function<std::unique_ptr<VideoPlayer>()> makePlayer = {},
                                                  qint64 boundMs = kVideoProbeBoundMs);

}  // namespace qv
