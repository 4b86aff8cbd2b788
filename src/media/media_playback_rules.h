#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv {

// The voice bubble's width limit for a duration (whole seconds, 1..120):
// 150 + 130 x (1 - e^(-d/20)) logical pixels.
double voiceBubbleWidth(int durationSeconds);
// "m:ss".
QString formatVoiceDuration(int seconds);

// What a voice message's content names: the voice URL (none when the
// content names none) and its length in whole seconds.
struct VoiceContent {
    std::optional<QString> url;
    int durationSeconds = 0;
    bool operator==(const VoiceContent&) const = default;
};
// Reads the message's "text" (else "content"): a JSON map {url, duration};
// a text that is no such map is taken as the URL itself; any other JSON
// value names nothing.
VoiceContent parseVoiceContent(const QVariantMap& message);
// The key transcripts are kept under: "id", else "clientMessageId", else "".
QString messageKeyOf(const QVariantMap& message);

enum class VideoPlaybackFallbackDecision { retryMuted, markFailed };
// Whether a player error text tells of audio that could not be decoded or
// put out (an audio word and a decoding or output word).
bool isAudioDecodeError(const QString& error);
// An audio decoding failure gets one muted retry; anything else fails.
VideoPlaybackFallbackDecision decideVideoPlaybackFallback(const QString& error, bool alreadyRetriedMuted);

// Where a Matroska video of a message is kept for the system player: the
// temporary folder's "external_video_<stable hash of the id>.mkv". The name
// always ends in ".mkv", whatever extension the sender named.
QString externalVideoPath(const QString& temporaryFolder, const QString& messageId);
// Whether a file may be handed to the system player as a Matroska video:
// its first bytes carry the Matroska signature.
bool isMatroskaFile(const QString& path);
// Whether a video item goes to the system player instead of the built-in
// one: its path, its ext or its MIME type names Matroska.
bool isMatroskaVideo(const QString& path, const QString& ext, const QString& mime);
// Executable and script types are never opened with the default
// application (the folder is shown instead).
bool isExecutableOrScriptName(const QString& fileName);

// A video's position or length for the control bars: "m:ss" below an hour
// (0:00, 59:59), "h:mm:ss" from an hour on; a negative span reads 0:00.
QString formatPlaybackTime(qint64 milliseconds);

// The extension a previewed video is saved under (".mp4" unless the URL
// names a short one).
QString previewSaveExtension(const QString& url);

}  // namespace qv
