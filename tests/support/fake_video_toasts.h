#pragma once

// The video pages' toasts for tests, recorded in order.

#include <QList>
#include <QStringList>

#include "media/video_playback.h"

namespace qv::test {

struct FakeVideoToasts : VideoToasts {
    QStringList shown;
    QList<VideoToastKind> kinds;

    void show(const QString& text, VideoToastKind kind) override {
        shown << text;
        kinds << kind;
    }
};

}  // namespace qv::test
