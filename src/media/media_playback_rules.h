#pragma once

#include <QString>

namespace qv {

// The voice bubble's width limit for a duration (whole seconds, 1..120):
// 150 + 130 x (1 - e^(-d/20)) logical pixels.
double voiceBubbleWidth(int durationSeconds);
// "m:ss".
QString formatVoiceDuration(int seconds);

enum class VideoPlaybackFallbackDecision { retryMuted, markFailed };
// An audio decoding failure gets one muted retry; anything else fails.
VideoPlaybackFallbackDecision decideVideoPlaybackFallback(const QString& error, bool alreadyRetriedMuted);

// Where a Matroska video of a message is kept for the system player: the
// temporary folder's "external_video_<stable hash of the id>.mkv". The name
// always ends in ".mkv", whatever extension the sender named.
QString externalVideoPath(const QString& temporaryFolder, const QString& messageId);
// Whether a file may be handed to the system player as a Matroska video:
// its first bytes carry the Matroska signature.
bool isMatroskaFile(const QString& path);
// Executable and script types are never opened with the default
// application (the folder is shown instead).
bool isExecutableOrScriptName(const QString& fileName);

// The extension a previewed video is saved under (".mp4" unless the URL
// names a short one).
QString previewSaveExtension(const QString& url);

}  // namespace qv
