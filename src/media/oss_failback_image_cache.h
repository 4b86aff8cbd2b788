#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/shared_flight.h"

namespace qv {

class MediaFetcher;
class CacheFolderBudget;

// The one disk cache of network pictures and media files (the media file
// store). Entries are keyed by the URL a view asked for; a miss walks the
// storage candidates of that URL and moves on only when a candidate answers
// "not found" or cannot be reached (a 403 or 500 ends the walk). At most 10
// fetches run at once; requests for one URL share one fetch. An entry is
// valid for maxAgeMs after its fetch; the folder is kept under maxBytes by
// dropping the least recently used entries (at first use and whenever a
// fetch passes the limit). Each fetch is capped at a picture's size.
class OssFailbackImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConcurrentFetches = 10;
    static constexpr const char* kCacheName = "ossFailbackImageCache";

    struct Options {
        QString folder;  // empty: <cache folder>/ossFailbackImageCache
        // The candidates of a URL (the storage rules unless replaced).
        std::function<QStringList(const QString&)> candidates;
        qint64 connectTimeoutMs = 15'000;
        qint64 receiveTimeoutMs = 60'000;
        qint64 maxAgeMs = 30LL * 24 * 3600 * 1000;
        qint64 maxBytes = 512LL * 1024 * 1024;
        qint64 maxEntryBytes = 0;  // 0: the picture cap
    };
    explicit OssFailbackImageCache(Options options, QObject* parent = nullptr);
    ~OssFailbackImageCache() override;
    static OssFailbackImageCache& instance();

    // The cached file of url, fetched when missing; raises a
    // std::runtime_error naming the last failure (no query string).
    QCoro::Task<QString> file(QString url);
    // The cached file when present and still valid, without network.
    std::optional<QString> cachedFile(const QString& url) const;
    // Drops url's entry and its file; nothing when there is none.
    void remove(const QString& url);
    // Puts bytes in as url's entry (valid from now, as if just fetched),
    // written atomically; the file, or none when it could not be written.
    std::optional<QString> store(const QString& url, const QByteArray& bytes);
    QString folder() const;

    int runningFetches() const { return running_; }
    int peakRunningFetches() const { return peak_; }

private:
    QCoro::Task<QString> fetch(QString url);
    QCoro::Task<void> acquire();
    void release();
    QString entryPath(const QString& url) const;

    Options options_;
    std::unique_ptr<CacheFolderBudget> budget_;
    std::unique_ptr<MediaFetcher> fetcher_;
    QHash<QString, std::shared_ptr<SharedFlight<QString>>> inFlight_;
    std::deque<std::shared_ptr<SharedFlight<bool>>> waiting_;
    int running_ = 0;
    int peak_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
