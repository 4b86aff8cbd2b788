#pragma once

// The video pages' players for tests: the players the test's function
// makes (none: the engine cannot make one), the files handed to the system
// recorded and taken unless the test refuses them.

#include <QStringList>
#include <functional>
#include <stdexcept>

#include "media/video_playback.h"

namespace qv::test {

struct FakeVideoPlayers : VideoPlayers {
    std::function<std::unique_ptr<VideoPlayer>()> creating;
    bool systemTakes = true;
    QStringList opened;

    std::unique_ptr<VideoPlayer> createPlayer() override {
        if (!creating) throw std::runtime_error("no player");
        return creating();
    }
    bool openWithSystem(const QString& path) override {
        opened << path;
        return systemTakes;
    }
};

}  // namespace qv::test
