/*
 * Chooses the video player for a page, with MpvVideoPlayer as the fallback, and starts the
 * desktop's file opening as a spawned task, so its true result does not say that the file really
 * opened.
 */
#include "ui/media/backend_video_players.h"

#include "core/base/spawn.h"
#include "media/mpv_video_player.h"
#include "ui/kit/desktop_platform.h"
#include "ui/media/media_backends.h"

namespace qv::ui {

std::unique_ptr<VideoPlayer> BackendVideoPlayers::createPlayer() {
    std::unique_ptr<VideoPlayer> player = media_ ? media_->createVideoPlayer() : nullptr;
    return player ? std::move(player) : std::make_unique<MpvVideoPlayer>();
}

bool BackendVideoPlayers::openWithSystem(const QString& path) {
    spawn(SystemDesktopShell().openFileWithShell(path, std::nullopt), QStringLiteral("viewer system player"));
    return true;
}

}  // namespace qv::ui
