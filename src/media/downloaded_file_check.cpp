#include "media/downloaded_file_check.h"

#include <QFileInfo>
#include <QUrl>

#include "media/media_transfer_service.h"

namespace qv {

QCoro::Task<std::optional<QString>> findDownloadedFile(MediaTransferService& transfer, QString url,
                                                       QString fileName, bool ownUnconfirmed) {
    if (url.startsWith(QLatin1String("http"))) {
        QString path;
        if (transfer.folders().documents().isEmpty()) {
            co_return std::nullopt;
        }
        try {
            path = transfer.documentsFilePath(fileName);
        } catch (const std::exception&) {
            co_return std::nullopt;  // no documents folder: nothing was downloaded
        }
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
