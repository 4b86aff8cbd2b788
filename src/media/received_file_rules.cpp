/*
 * Decides from names and keys where a received file is stored and how it is opened;
 * downloadTargetPath just builds the path and creates no folder.
 */
#include "media/received_file_rules.h"

#include <QCryptographicHash>
#include <QDir>

#include "media/media_playback_rules.h"

namespace qv {

std::optional<QString> downloadTargetPath(const QString& documentsFolder, const QString& name,
                                          const QString& messageKey) {
    QString base = name;
    // After the three passes none of these separators is left: "C:\docs/a:b.txt" becomes
    // "a:b.txt", then "b.txt", while "dir/" becomes empty and is refused below.
    for (const QChar sep : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')}) {
        const qsizetype i = base.lastIndexOf(sep);
        if (i >= 0) {
            base = base.mid(i + 1);
        }
    }
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || base.contains(QChar(0))) {
        return std::nullopt;
    }
    // The folder comes from the key's hash, so equal file names in different messages stay apart,
    // the same message leads to the same path again, and the key's own characters never enter the
    // path.
    const QString bucket =
        QString::fromLatin1(QCryptographicHash::hash(messageKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString folder = QDir(documentsFolder).filePath(QStringLiteral("received/") + bucket);
    return QDir(folder).filePath(base);
}

ReceivedFileOpening openingFor(const QString& fileName) {
    return isExecutableOrScriptName(fileName) ? ReceivedFileOpening::showInFolder
                                              : ReceivedFileOpening::defaultApplication;
}

}  // namespace qv
