#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/shared_flight.h"
#include "media/encrypted_blob.h"

namespace qv {

class MediaFetcher;
class CacheFolderBudget;

// URL rules of enciphered media candidates.
bool isBareObjectKey(const std::optional<QString>& key);
std::optional<QString> joinObjectKey(const std::optional<QString>& base, const std::optional<QString>& key);
std::optional<QString> rebaseMediaUrl(const QString& url, const std::optional<QString>& base);
std::optional<QString> cdnConfigBaseUrl(const std::optional<QString>& url);
std::optional<QString> mediaCandidateOn(const QString& url, const std::optional<QString>& base,
                                        const std::optional<QString>& key);
QStringList buildMediaCandidateUrls(const std::optional<QString>& c1, const std::optional<QString>& c2,
                                    const std::optional<QString>& endpoint, const std::optional<QString>& failback,
                                    const std::optional<QString>& nodeEndpoint, const std::optional<QString>& key,
                                    const QString& cipherUrl);
QString truncateForLog(const QString& text);
// A media id that can stand as a single file-name component.
bool isSafeMediaId(const QString& mediaId);

struct MediaDownloaderOptions {
    QString cacheDirectory;  // empty: the temporary folder's media cache
    MediaKeyLookup keyFor;   // empty: the key service
    qint64 connectTimeoutMs = 15'000;
    qint64 receiveTimeoutMs = 30 * 60'000;
    // The deciphered files' folder is kept under this size (least recently
    // used first), at first use and whenever a new file passes it.
    qint64 cacheMaxBytes = 2LL * 1024 * 1024 * 1024;
};

// Turns the "encrypted" descriptor of a picture or video into a cached,
// deciphered local file: candidate URLs tried in order, one download per
// media id and kind, the deciphered files kept in a cache folder.
class MediaDownloader : public QObject {
    Q_OBJECT
public:
    using Options = MediaDownloaderOptions;
    explicit MediaDownloader(Options options = {}, QObject* parent = nullptr);
    ~MediaDownloader() override;
    static MediaDownloader& instance();

    // ext: the extension the caller resolved; null for every expected
    // failure. A descriptor member that is not a text raises.
    QCoro::Task<std::optional<QString>> resolveAndDownload(QVariantMap descriptor, QString ext, bool isThumb);
    QCoro::Task<std::optional<QString>> downloadShared(QStringList candidates, QString ext, bool isThumb,
                                                       QString mediaId);

    QString cacheDirectory() const;
    QString cipherFile(const QString& mediaId, bool isThumb) const;
    QString targetFile(const QString& mediaId, const QString& ext, bool isThumb) const;
    static QString cachedFile(const QString& folder, const QString& ext, bool isThumb, const QString& mediaId);

private:
    QCoro::Task<std::optional<QString>> tryCandidates(QStringList candidates, QString ext, bool isThumb,
                                                      QString mediaId);
    QCoro::Task<std::optional<QString>> fetchAndDecrypt(QString url, QString ext, bool isThumb, QString mediaId);

    CacheFolderBudget& budget();

    Options options_;
    std::unique_ptr<CacheFolderBudget> budget_;
    std::unique_ptr<MediaFetcher> fetcher_;
    QHash<QString, std::shared_ptr<SharedFlight<std::optional<QString>>>> inFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
