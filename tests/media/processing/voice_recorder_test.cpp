/*
 * Checks that the shared voice recorder hands one fixed configuration to the backend it is given,
 * and how a stop without a recording and a failing start come back to the caller. A scripted
 * backend stands in for the platform: start notes the path and the configuration, stop gives the
 * path back. The recorder is one instance for the whole process, so the test clears its backend
 * first and last.
 */
#include <gtest/gtest.h>

#include "media/processing/voice_recorder.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::runTask;

class ScriptedRecorder : public VoiceRecorderBackend {
public:
    bool hasMicrophonePermission(bool ask) override {
        asks << ask;
        return true;
    }
    QCoro::Task<void> start(QString path, VoiceRecordingConfig config) override {
        // Raised before the path or configuration is noted, so a failed start leaves no recording
        // for stop to return.
        if (!failure.isEmpty()) {
            throw std::runtime_error(failure.toStdString());
        }
        recording = path;
        configs << config;
        co_return;
    }
    // Taking the path also clears it, so a second stop yields nothing.
    QCoro::Task<std::optional<QString>> stop() override { co_return std::exchange(recording, std::nullopt); }
    QList<bool> asks;
    QList<VoiceRecordingConfig> configs;
    std::optional<QString> recording;
    QString failure;
};

TEST(VoiceRecorder, OneFixedConfigurationAndAStopWithoutRecordingYieldsNothing) {
    auto& recorder = VoiceRecorder::instance();
    recorder.setBackend(nullptr);
    // No platform recorder was made: nothing was recorded.
    EXPECT_EQ(runTask(stopVoiceRecorder()), std::nullopt);

    auto owned = std::make_unique<ScriptedRecorder>();
    // The recorder owns the backend after the move; this plain pointer is good only until the
    // backend is replaced.
    ScriptedRecorder* fake = owned.get();
    recorder.setBackend(std::move(owned));
    EXPECT_EQ(runTask(stopVoiceRecorder()), std::nullopt);
    EXPECT_TRUE(recorder.hasMicrophonePermission());
    EXPECT_EQ(fake->asks, QList<bool>{true});

    runTask(recorder.start("/tmp/voice.m4a"));
    ASSERT_EQ(fake->configs.size(), 1);
    const VoiceRecordingConfig& c = fake->configs[0];
    EXPECT_EQ(c.encoder, "aac-lc");
    EXPECT_EQ(c.bitRate, 128000);
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_EQ(c.channels, 2);
    EXPECT_FALSE(c.autoGain || c.echoCancel || c.noiseSuppress);
    EXPECT_EQ(runTask(stopVoiceRecorder()), "/tmp/voice.m4a");
    EXPECT_EQ(runTask(stopVoiceRecorder()), std::nullopt);

    // The platform's errors reach the caller as they are.
    fake->failure = "input device busy";
    try {
        runTask(recorder.start("/tmp/voice2.m4a"));
        ADD_FAILURE() << "start did not raise";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "input device busy");
    }
    recorder.setBackend(nullptr);
}

}  // namespace
}  // namespace qv
