#include "media/media_playback_rules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "media/media_file_types.h"

namespace qv {

double voiceBubbleWidth(int durationSeconds) {
    const int d = std::clamp(durationSeconds, 1, 120);
    return 150.0 + 130.0 * (1.0 - std::exp(-static_cast<double>(d) / 20.0));
}

QString formatVoiceDuration(int seconds) {
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

VideoPlaybackFallbackDecision decideVideoPlaybackFallback(const QString& error, bool alreadyRetriedMuted) {
    const QString e = error.toLower();
    if (!alreadyRetriedMuted && e.contains(QLatin1String("audio")) && e.contains(QLatin1String("decoder"))) {
        return VideoPlaybackFallbackDecision::retryMuted;
    }
    return VideoPlaybackFallbackDecision::markFailed;
}

QString externalVideoPath(const QString& temporaryFolder, const QString& messageId) {
    const QByteArray hash =
        QCryptographicHash::hash(messageId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(temporaryFolder).filePath(QStringLiteral("external_video_") + QString::fromLatin1(hash) +
                                          QStringLiteral(".mkv"));
}

bool isMatroskaFile(const QString& path) {
    return sniffFileExtension(path) == QStringLiteral("mkv");
}

bool isExecutableOrScriptName(const QString& fileName) {
    static const QSet<QString> kinds{
        "exe", "msi", "bat", "cmd", "com", "scr", "pif", "cpl", "ps1", "psm1", "vbs", "vbe", "js",
        "jse", "wsf", "wsh", "hta", "lnk", "reg", "jar", "sh", "bash", "zsh", "csh", "ksh", "fish",
        "py", "pyw", "pl", "rb", "php", "run", "bin", "appimage", "deb", "rpm", "desktop", "command",
        "app", "dmg", "pkg", "apk", "elf", "so", "dll", "out"};
    const QString name = fileName.trimmed().toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return true;  // no extension: the system would decide by content or mode
    }
    return kinds.contains(name.mid(dot + 1));
}

QString previewSaveExtension(const QString& url) {
    const QString head = url.section(QLatin1Char('?'), 0, 0);
    const qsizetype dot = head.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return QStringLiteral(".mp4");
    }
    const QString ext = head.mid(dot).toLower();
    if (ext.size() < 2 || ext.size() > 6 || !isSafeFileExtension(ext.mid(1))) {
        return QStringLiteral(".mp4");
    }
    return ext;
}

}  // namespace qv
