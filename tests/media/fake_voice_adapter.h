#pragma once

#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "media/voice_player.h"

namespace qv::test {

// A voice player back end that records the calls it gets; loads of URLs can
// be made to fail, and the duration it reports is the test's.
class FakeVoiceAdapter : public VoicePlayerAdapter {
public:
    QCoro::Task<void> loadUrl(QString url) override {
        calls << "loadUrl:" + url;
        if (failLoads) {
            throw std::runtime_error("cannot open");
        }
        co_return;
    }
    QCoro::Task<void> loadFile(QString path) override {
        calls << "loadFile:" + QFileInfo(path).fileName();
        if (failLoadsOnce > 0) {
            --failLoadsOnce;
            throw std::runtime_error("cannot decode");
        }
        if (failLoads) {
            throw std::runtime_error("cannot open");
        }
        co_return;
    }
    QCoro::Task<void> play() override {
        calls << "play";
        playing = true;
        co_return;
    }
    QCoro::Task<void> pause() override {
        calls << "pause";
        playing = false;
        co_return;
    }
    QCoro::Task<void> stop() override {
        calls << "stop";
        playing = false;
        co_return;
    }
    void seek(qint64 ms) override { calls << "seek:" + QString::number(ms); }
    std::optional<qint64> durationMs() const override { return duration; }
    bool isPlaying() const override { return playing; }

    QStringList calls;
    std::optional<qint64> duration = 10'000;
    bool playing = false;
    bool failLoads = false;
    int failLoadsOnce = 0;  // this many loads fail before the others succeed
};

}  // namespace qv::test
