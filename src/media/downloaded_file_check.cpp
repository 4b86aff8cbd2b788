/*
 * Works out where a received file's download is stored and whether a local copy can be opened now.
 * Web addresses are looked up under a path derived from the URL, other sources must pass
 * isAcceptableLocalMediaSource, and nullopt means there is no copy to open.
 */
#include "media/downloaded_file_check.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>

#include "media/media_transfer_service.h"

namespace qv {

QString downloadedFilePath(MediaTransferService& transfer, const QString& url, const QString& fileName) {
    // The first 16 hex digits are 64 bits of the hash. The same URL and name always give the same
    // path, such as 16 digits followed by "_report.pdf", which is how findDownloadedFile finds an
    // earlier download again.
    const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return transfer.documentsFilePath(QString::fromLatin1(key) + QLatin1Char('_') + safeBaseName(fileName));
}

QCoro::Task<std::optional<QString>> findDownloadedFile(MediaTransferService& transfer, QString url,
                                                       QString fileName, bool ownUnconfirmed) {
    if (url.startsWith(QLatin1String("http"))) {
        QString path;
        if (transfer.folders().documents().isEmpty()) {
            co_return std::nullopt;
        }
        try {
            path = downloadedFilePath(transfer, url, fileName);
        } catch (const std::exception&) {
            co_return std::nullopt;  // no documents folder: nothing was downloaded
        }
        // A folder of that name does not count as a copy.
        if (QFileInfo(path).isFile()) {
            co_return path;
        }
        co_return std::nullopt;
    }
    const QStringList folders{transfer.folders().documents(), transfer.folders().temporary()};
    if (!isAcceptableLocalMediaSource(url, ownUnconfirmed, folders)) {
        co_return std::nullopt;
    }
    co_return url.startsWith(QLatin1String("file:")) ? QUrl(url).toLocalFile() : url;
}

}  // namespace qv
