#pragma once

#include <memory>

#include "media/video_playback.h"

namespace qv::ui {

class MediaBackends;

// The players of a page's media backends (none, or one that makes none: the
// engine's own), and the desktop's default application for a file the
// engine does not play.
class BackendVideoPlayers final : public VideoPlayers {
public:
    explicit BackendVideoPlayers(std::shared_ptr<MediaBackends> media) : media_(std::move(media)) {}
    std::unique_ptr<VideoPlayer> createPlayer() override;
    // Handed on without waiting for the system's answer: taken.
    bool openWithSystem(const QString& path) override;

private:
    std::shared_ptr<MediaBackends> media_;
};

}  // namespace qv::ui
