/*
 * Decides how voice and video messages are shown, read, opened and named: sizes and times for
 * display, the URL and length inside a voice message, the reaction to a player error, and the file
 * names and types used for saving or opening. The functions keep no state between calls, so they
 * may be called in any order. Except for isMatroskaFile, which asks about a file's content, each
 * answer follows from the arguments alone. Unusable input mostly yields a fallback value, not an
 * error.
 */
#include "media/media_playback_rules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "media/media_file_types.h"

namespace qv {

// The clamp keeps zero and negative lengths at the one-second width and stops growth at two
// minutes: 1 s gives about 156, 20 s about 232, and 120 s or more about 280.
double voiceBubbleWidth(int durationSeconds) {
    const int d = std::clamp(durationSeconds, 1, 120);
    return 150.0 + 130.0 * (1.0 - std::exp(-static_cast<double>(d) / 20.0));
}

// Minutes are not folded into hours, so 3725 seconds reads "62:05"; a negative length reads
// "0:00".
QString formatVoiceDuration(int seconds) {
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

VoiceContent parseVoiceContent(const QVariantMap& message) {
    QString content;
    const QVariant text = message.value(QStringLiteral("text"));
    const QVariant body = message.value(QStringLiteral("content"));
    // An empty "text" counts as absent, so "content" is still consulted; values that are not
    // strings are ignored in both places.
    if (text.typeId() == QMetaType::QString && !text.toString().isEmpty()) {
        content = text.toString();
    } else if (body.typeId() == QMetaType::QString) {
        content = body.toString();
    }
    VoiceContent out;
    const auto bareUrl = [&content] {
        VoiceContent c;
        if (!content.isEmpty()) {
            c.url = content;
        }
        return c;
    };
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // A lone JSON value (a number, a quoted text) names no voice either.
        QJsonParseError wrapped{};
        // Wrapping the text in brackets tells a bare JSON value from a plain URL: 42 parses as
        // [42] and names nothing, while a URL still fails and is returned as it stands. Empty
        // content becomes [] and so also names nothing.
        QJsonDocument::fromJson("[" + content.toUtf8() + "]", &wrapped);
        return wrapped.error == QJsonParseError::NoError ? out : bareUrl();
    }
    if (!doc.isObject()) {
        return out;  // a list or another value names no voice
    }
    const QJsonObject map = doc.object();
    const QJsonValue url = map.value(QStringLiteral("url"));
    const QJsonValue duration = map.value(QStringLiteral("duration"));
    const bool urlOk = url.isUndefined() || url.isNull() || url.isString();
    const bool durationOk = duration.isUndefined() || duration.isNull() || duration.isDouble();
    // Missing or null fields are accepted, but one field of the wrong type disqualifies the whole
    // map, and the raw text is then taken as the URL.
    if (!urlOk || !durationOk) {
        return bareUrl();
    }
    if (url.isString() && !url.toString().isEmpty()) {
        out.url = url.toString();
    }
    if (duration.isDouble()) {
        const double d = duration.toDouble();
        // Clamping comes before the cast because converting a double outside the range of int is
        // undefined. Fractions are cut, so 7.9 becomes 7; a negative length stays negative here
        // and is raised only by the display functions.
        out.durationSeconds = std::isfinite(d) ? static_cast<int>(std::clamp(d, -1e9, 1e9)) : 0;
    }
    return out;
}

QString messageKeyOf(const QVariantMap& message) {
    for (const char* key : {"id", "clientMessageId"}) {
        const QVariant v = message.value(QLatin1String(key));
        // The value is compared as text, so a numeric id works too, and an empty "id" falls
        // through to "clientMessageId".
        if (v.isValid() && !v.isNull() && !v.toString().isEmpty()) {
            return v.toString();
        }
    }
    return {};
}

bool isAudioDecodeError(const QString& error) {
    static const char* const kAudio[] = {"audio", "aac", "mp3", "opus", "vorbis", "alac", "audiounit", "wasapi"};
    static const char* const kFailure[] = {"decode", "decoder", "codec", "output", "renderer", "sink", "init failed"};
    const QString e = error.toLower();
    const auto any = [&e](const auto& words) {
        return std::any_of(std::begin(words), std::end(words),
                           [&e](const char* w) { return e.contains(QLatin1String(w)); });
    };
    // Both lists must match, as substrings of the lowercased text: "Audio output failed"
    // qualifies, while "video decoder error" has no audio word and does not.
    return any(kAudio) && any(kFailure);
}

VideoPlaybackFallbackDecision decideVideoPlaybackFallback(const QString& error, bool alreadyRetriedMuted) {
    // The caller's flag ends the cycle: a second audio failure after the muted retry is marked as
    // failed.
    if (!alreadyRetriedMuted && isAudioDecodeError(error)) {
        return VideoPlaybackFallbackDecision::retryMuted;
    }
    return VideoPlaybackFallbackDecision::markFailed;
}

bool isMatroskaVideo(const QString& path, const QString& ext, const QString& mime) {
    // The query is cut off first, so "clip.mkv?x=1" still has the suffix "mkv".
    const QString own = QFileInfo(path.section(QLatin1Char('?'), 0, 0)).suffix().toLower();
    QString named = ext.toLower();
    if (named.startsWith(QLatin1Char('.'))) {
        named = named.mid(1);
    }
    return own == QLatin1String("mkv") || named == QLatin1String("mkv") ||
           mime.toLower() == QLatin1String("video/x-matroska");
}

QString externalVideoPath(const QString& temporaryFolder, const QString& messageId) {
    // Hashing keeps separators and other characters of the id out of the file name, and the same
    // id always leads to the same path. The 32 hex digits kept are half of the digest.
    const QByteArray hash = QCryptographicHash::hash(messageId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(temporaryFolder)
        .filePath(QStringLiteral("external_video_") + QString::fromLatin1(hash) + QStringLiteral(".mkv"));
}

bool isMatroskaFile(const QString& path) { return sniffFileExtension(path) == QStringLiteral("mkv"); }

bool isExecutableOrScriptName(const QString& fileName) {
    static const QSet<QString> kinds{
        "exe",     "msi",     "bat", "cmd", "com", "scr", "pif", "cpl", "ps1", "psm1",     "vbs", "vbe",
        "js",      "jse",     "wsf", "wsh", "hta", "lnk", "reg", "jar", "sh",  "bash",     "zsh", "csh",
        "ksh",     "fish",    "py",  "pyw", "pl",  "rb",  "php", "run", "bin", "appimage", "deb", "rpm",
        "desktop", "command", "app", "dmg", "pkg", "apk", "elf", "so",  "dll", "out"};
    const QString name = fileName.trimmed().toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return true;  // no extension: the system would decide by content or mode
    }
    // Only the part after the last dot counts, so "report.pdf.exe" is judged as "exe".
    return kinds.contains(name.mid(dot + 1));
}

QString formatPlaybackTime(qint64 milliseconds) {
    // Part seconds are dropped, not rounded: 3,725,900 ms becomes 3725 s, which splits into 1, 2
    // and 5 and reads "1:02:05".
    const qint64 total = std::max<qint64>(0, milliseconds) / 1000;
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 sec = total % 60;
    const QString ss = QStringLiteral("%1").arg(sec, 2, 10, QLatin1Char('0'));
    if (h == 0) {
        return QString::number(m) + QLatin1Char(':') + ss;
    }
    return QString::number(h) + QLatin1Char(':') + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) +
           QLatin1Char(':') + ss;
}

QString previewSaveExtension(const QString& url) {
    const QString head = url.section(QLatin1Char('?'), 0, 0);
    const qsizetype dot = head.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return QStringLiteral(".mp4");
    }
    const QString ext = head.mid(dot).toLower();
    // The size includes the dot, so one to five characters may follow it. The last dot may also
    // sit in the host: ".com/video" is ten characters long and falls back to ".mp4".
    if (ext.size() < 2 || ext.size() > 6 || !isSafeFileExtension(ext.mid(1))) {
        return QStringLiteral(".mp4");
    }
    return ext;
}

}  // namespace qv
