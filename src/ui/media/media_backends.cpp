/*
 * The default player factory, placed where unique_ptr can see the whole VideoPlayer.
 */
#include "ui/media/media_backends.h"

#include "media/video_playback.h"

namespace qv::ui {

std::unique_ptr<VideoPlayer> MediaBackends::createVideoPlayer() { return nullptr; }

}  // namespace qv::ui
