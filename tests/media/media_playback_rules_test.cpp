/*
 * Checks the rules behind voice bubbles and video playback, all of them functions that work on
 * values or paths without playing anything. The voice tests cover the width, duration text and
 * content of a bubble and the key of its message. The video tests cover the choice between a muted
 * retry and giving up, the time display, and which files count as Matroska, as executable or as
 * savable under their own extension. Most are tables of inputs and wanted results, so a new case
 * is usually one more row.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "media/media_playback_rules.h"
#include "media_test_support.h"

namespace qv {
namespace {

TEST(VoiceBubble, WidthAndDuration) {
    // The width has a floor and a ceiling: 0 and 1 s give the same value, and so do 120 and 500 s.
    // The 7.9 is cut to 7 before the call. Widths are listed to one decimal, hence the tolerance
    // of half a step, 0.05.
    const QList<QPair<double, double>> widths{
        {0, 156.3}, {1, 156.3}, {7.9, 188.4}, {10, 201.2}, {30, 251.0}, {60, 273.5}, {120, 279.7}, {500, 279.7},
    };
    for (const auto& [seconds, width] : widths) {
        // The bubble reads the duration as whole seconds.
        EXPECT_NEAR(voiceBubbleWidth(static_cast<int>(seconds)), width, 0.05) << seconds;
    }
    // Minutes are not padded, seconds are, and a negative duration shows as zero.
    const QList<QPair<int, QString>> texts{{0, "0:00"}, {7, "0:07"}, {65, "1:05"}, {600, "10:00"}, {-3, "0:00"}};
    for (const auto& [s, text] : texts) {
        EXPECT_EQ(formatVoiceDuration(s), text) << s;
    }
}

TEST(VideoRules, OneMutedRetryForAudioDecoding) {
    using D = VideoPlaybackFallbackDecision;
    // With true as the second argument the same error ends in markFailed, which limits the muted
    // retry to one.
    EXPECT_EQ(decideVideoPlaybackFallback("Audio decoder init failed", false), D::retryMuted);
    EXPECT_EQ(decideVideoPlaybackFallback("Audio decoder init failed", true), D::markFailed);
    EXPECT_EQ(decideVideoPlaybackFallback("audio device lost", false), D::markFailed);
    EXPECT_EQ(decideVideoPlaybackFallback("video decoder failed", false), D::markFailed);
    // The other audio codecs and output failures count as well.
    const QList<QPair<QString, bool>> errors{
        {"Failed to initialize AAC decoder", true},
        {"opus: codec not found", true},
        {"WASAPI output init failed", true},
        {"audio renderer crashed", true},
        {"mp3 sink underrun", true},
        {"Vorbis stream ended", false},
        {"network error: 404", false},
        {"", false},
    };
    // A codec name alone is not enough: "Vorbis stream ended" reports no failure to decode or
    // output and does not count. Both functions are checked on each row, so that the decision
    // keeps following the classification.
    for (const auto& [error, audio] : errors) {
        EXPECT_EQ(isAudioDecodeError(error), audio) << error.toStdString();
        EXPECT_EQ(decideVideoPlaybackFallback(error, false), audio ? D::retryMuted : D::markFailed)
            << error.toStdString();
    }
}

TEST(VideoRules, PlaybackTime) {
    // Milliseconds are cut and not rounded: 3,599,999 is still "59:59". From one hour on the
    // minutes are padded too, so 3,725,000 ms, or 1 h 2 min 5 s, reads "1:02:05".
    const QList<QPair<qint64, QString>> cases{
        {-5000, "0:00"},          {0, "0:00"},          {999, "0:00"},          {65'000, "1:05"},
        {600'000, "10:00"},       {3'599'999, "59:59"}, {3'600'000, "1:00:00"}, {3'725'000, "1:02:05"},
        {36'000'000, "10:00:00"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(formatPlaybackTime(ms), text) << ms;
    }
}

TEST(VoiceBubble, ContentAndMessageKey) {
    struct Case {
        QVariantMap message;
        VoiceContent content;
    };
    const QString url = "https://h/v/a.m4a";
    // "text" is read first and "content" steps in when it is empty. An object whose "url" or
    // "duration" has the wrong type is not taken apart: its whole text becomes the URL, with
    // duration 0. An object that merely lacks "url" keeps its duration. Fractions are cut, and
    // 1e300 is held at 1,000,000,000, which still fits an int.
    const QList<Case> cases{
        {{{"text", R"({"url":"https://h/v/a.m4a","duration":7.9})"}}, {url, 7}},
        {{{"text", ""}, {"content", R"({"url":"https://h/v/a.m4a"})"}}, {url, 0}},
        {{{"content", url}}, {url, 0}},                               // a bare URL plays as it is
        {{{"text", R"(["https://h/v/a.m4a"])"}}, {std::nullopt, 0}},  // a list names nothing
        {{{"text", "42"}}, {std::nullopt, 0}},
        {{{"text", R"({"url":5,"duration":3})"}}, {R"({"url":5,"duration":3})", 0}},
        {{{"text", R"({"url":"https://h/v/a.m4a","duration":"7"})"}},
         {R"({"url":"https://h/v/a.m4a","duration":"7"})", 0}},
        {{{"text", R"({"duration":12})"}}, {std::nullopt, 12}},
        {{{"text", R"({"url":"https://h/v/a.m4a","duration":1e300})"}}, {url, 1000000000}},
        {{}, {std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseVoiceContent(c.message), c.content) << c.message.value("text").toString().toStdString();
    }
    // The id wins over the client's id, an empty id counts as missing, and a number is turned into
    // text.
    EXPECT_EQ(messageKeyOf({{"id", "m1"}, {"clientMessageId", "c1"}}), "m1");
    EXPECT_EQ(messageKeyOf({{"id", ""}, {"clientMessageId", "c1"}}), "c1");
    EXPECT_EQ(messageKeyOf({{"id", 42}}), "42");
    EXPECT_EQ(messageKeyOf({}), "");
}

TEST(VideoRules, TheSystemPlayerGetsOnlyMatroskaFiles) {
    QTemporaryDir dir;
    const QString a = externalVideoPath(dir.path(), "msg-1");
    EXPECT_EQ(a, externalVideoPath(dir.path(), "msg-1"));
    EXPECT_NE(a, externalVideoPath(dir.path(), "msg-2"));
    EXPECT_TRUE(a.endsWith(".mkv"));
    // A message id that looks like a path does not supply the file name, which keeps its fixed
    // prefix.
    EXPECT_TRUE(QFileInfo(externalVideoPath(dir.path(), "../../x.exe")).fileName().startsWith("external_video_"));

    // The first four bytes are the Matroska signature. The file is judged by them and not by its
    // name, as the script named ".mkv" below shows.
    test::writeFile(a, QByteArray("\x1A\x45\xDF\xA3rest", 8));
    EXPECT_TRUE(isMatroskaFile(a));
    const QString fake = dir.filePath("external_video_fake.mkv");
    test::writeFile(fake, "#!/bin/sh\necho hi\n");
    EXPECT_FALSE(isMatroskaFile(fake));
    EXPECT_FALSE(isMatroskaFile(dir.filePath("missing.mkv")));

    // Any one sign is enough: the path's extension, the given extension or the MIME type.
    // "/tmp/mkv" has no dot, so its name is not an extension.
    const QList<std::tuple<QString, QString, QString, bool>> kinds{
        {"/tmp/a.MKV", "", "", true},
        {"https://h/v/a.mkv?x=1", "", "", true},
        {"/tmp/a.mp4", ".mkv", "", true},
        {"/tmp/a.mp4", "", "video/x-matroska", true},
        {"/tmp/a.mp4", "mp4", "video/mp4", false},
        {"/tmp/mkv", "", "", false},
    };
    for (const auto& [path, ext, mime, mkv] : kinds) {
        EXPECT_EQ(isMatroskaVideo(path, ext, mime), mkv) << path.toStdString();
    }

    // Case is ignored, and a name without an extension counts as executable too.
    for (const char* name : {"setup.EXE", "run.sh", "x.desktop", "a.js", "noext", "tool.AppImage"}) {
        EXPECT_TRUE(isExecutableOrScriptName(name)) << name;
    }
    for (const char* name : {"report.pdf", "clip.mkv", "a.tar.gz", "photo.jpg"}) {
        EXPECT_FALSE(isExecutableOrScriptName(name)) << name;
    }
}

TEST(VideoRules, PreviewSaveExtension) {
    // The extension is taken from the path without its query and put in lower case. Where there is
    // none, where it is too long like the six characters of "mpeg4x", or where the dot belongs to
    // a folder as in "a.m/x", ".mp4" is used.
    const QList<QPair<QString, QString>> cases{
        {"https://h/v/a.MOV?x=1.y", ".mov"}, {"https://h/v/a", ".mp4"},       {"https://h/v/a.", ".mp4"},
        {"https://h/v/a.mpeg4x", ".mp4"},    {"https://h/v/a.webm", ".webm"}, {"https://h/v/a.m/x", ".mp4"},
    };
    for (const auto& [url, ext] : cases) {
        EXPECT_EQ(previewSaveExtension(url), ext) << url.toStdString();
    }
}

}  // namespace
}  // namespace qv
