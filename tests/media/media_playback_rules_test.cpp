#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "media/media_playback_rules.h"
#include "media_test_support.h"

namespace qv {
namespace {

TEST(VoiceBubble, WidthAndDuration) {
    const QList<QPair<double, double>> widths{
        {0, 156.3}, {1, 156.3}, {7.9, 188.4}, {10, 201.2}, {30, 251.0}, {60, 273.5}, {120, 279.7}, {500, 279.7},
    };
    for (const auto& [seconds, width] : widths) {
        // The bubble reads the duration as whole seconds.
        EXPECT_NEAR(voiceBubbleWidth(static_cast<int>(seconds)), width, 0.05) << seconds;
    }
    const QList<QPair<int, QString>> texts{{0, "0:00"}, {7, "0:07"}, {65, "1:05"}, {600, "10:00"}, {-3, "0:00"}};
    for (const auto& [s, text] : texts) {
        EXPECT_EQ(formatVoiceDuration(s), text) << s;
    }
}

TEST(VideoRules, OneMutedRetryForAudioDecoding) {
    using D = VideoPlaybackFallbackDecision;
    EXPECT_EQ(decideVideoPlaybackFallback("Audio decoder init failed", false), D::retryMuted);
    EXPECT_EQ(decideVideoPlaybackFallback("Audio decoder init failed", true), D::markFailed);
    EXPECT_EQ(decideVideoPlaybackFallback("audio device lost", false), D::markFailed);
    EXPECT_EQ(decideVideoPlaybackFallback("video decoder failed", false), D::markFailed);
}

TEST(VideoRules, TheSystemPlayerGetsOnlyMatroskaFiles) {
    QTemporaryDir dir;
    const QString a = externalVideoPath(dir.path(), "msg-1");
    EXPECT_EQ(a, externalVideoPath(dir.path(), "msg-1"));
    EXPECT_NE(a, externalVideoPath(dir.path(), "msg-2"));
    EXPECT_TRUE(a.endsWith(".mkv"));
    EXPECT_TRUE(QFileInfo(externalVideoPath(dir.path(), "../../x.exe")).fileName().startsWith("external_video_"));

    test::writeFile(a, QByteArray("\x1A\x45\xDF\xA3rest", 8));
    EXPECT_TRUE(isMatroskaFile(a));
    const QString fake = dir.filePath("external_video_fake.mkv");
    test::writeFile(fake, "#!/bin/sh\necho hi\n");
    EXPECT_FALSE(isMatroskaFile(fake));
    EXPECT_FALSE(isMatroskaFile(dir.filePath("missing.mkv")));

    for (const char* name : {"setup.EXE", "run.sh", "x.desktop", "a.js", "noext", "tool.AppImage"}) {
        EXPECT_TRUE(isExecutableOrScriptName(name)) << name;
    }
    for (const char* name : {"report.pdf", "clip.mkv", "a.tar.gz", "photo.jpg"}) {
        EXPECT_FALSE(isExecutableOrScriptName(name)) << name;
    }
}

TEST(VideoRules, PreviewSaveExtension) {
    const QList<QPair<QString, QString>> cases{
        {"https://h/v/a.MOV?x=1.y", ".mov"}, {"https://h/v/a", ".mp4"}, {"https://h/v/a.", ".mp4"},
        {"https://h/v/a.mpeg4x", ".mp4"},    {"https://h/v/a.webm", ".webm"}, {"https://h/v/a.m/x", ".mp4"},
    };
    for (const auto& [url, ext] : cases) {
        EXPECT_EQ(previewSaveExtension(url), ext) << url.toStdString();
    }
}

}  // namespace
}  // namespace qv
