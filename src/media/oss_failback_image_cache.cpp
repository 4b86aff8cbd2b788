/*
 * Keeps downloaded pictures as files named by a hash of the URL asked for. A request goes through
 * file(): a valid entry is returned at once, a URL already being fetched is joined, and otherwise
 * fetch() takes one of the limited slots, tries the candidates in order and renames the finished
 * download into place. Coroutines copy alive_ before they suspend and check it after resuming,
 * because the cache may have been destroyed meanwhile and its members must then not be touched.
 * There is no locking, so all calls belong on one thread.
 */
#include "media/oss_failback_image_cache.h"

#include <QDateTime>

#include "core/base/clock.h"
#include "media/cache_folder_limit.h"
#include "media/download_bounds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <stdexcept>

#include "core/sdk/sdk_paths.h"
#include "media/media_fetch.h"
#include "media/oss_url_rules.h"

namespace qv {
namespace {

// A received status decides alone, so a 404 moves on and a 500 stops. Without a response the kind
// decides; unknown also moves on here, unlike in isRetryableDownloadError.
bool imageCacheMovesOn(const HttpError& e) {
    if (e.response) {
        return e.response->status == 404;
    }
    switch (e.kind) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
        case HttpErrorKind::connectionError:
        case HttpErrorKind::unknown:
            return true;
        default:
            return false;
    }
}

}  // namespace

OssFailbackImageCache::OssFailbackImageCache(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (!options_.candidates) {
        options_.candidates = [](const QString& url) { return candidateUrls(url); };
    }
    MediaFetcher::Limits limits;
    limits.connectTimeoutMs = options_.connectTimeoutMs;
    limits.receiveTimeoutMs = options_.receiveTimeoutMs;
    const DownloadBounds bounds = downloadBoundsFor(MediaKind::picture);
    limits.deadlineMs = bounds.deadlineMs;
    // A positive maxEntryBytes replaces the picture cap; zero or less keeps it.
    limits.maxBytes = options_.maxEntryBytes > 0 ? options_.maxEntryBytes : bounds.maxBytes;
    fetcher_ = std::make_unique<MediaFetcher>(limits);
}

OssFailbackImageCache::~OssFailbackImageCache() { *alive_ = false; }

OssFailbackImageCache& OssFailbackImageCache::instance() {
    // Allocated once and not deleted, so its destructor does not run at process exit.
    static OssFailbackImageCache* cache = new OssFailbackImageCache(Options{});
    return *cache;
}

QString OssFailbackImageCache::folder() const {
    const QString dir =
        options_.folder.isEmpty() ? QDir(cacheDirectory()).filePath(QString::fromLatin1(kCacheName)) : options_.folder;
    QDir().mkpath(dir);
    return dir;
}

QString OssFailbackImageCache::entryPath(const QString& url) const {
    // The hash gives a file name of 64 hex digits whatever the URL holds. The whole URL counts, so
    // two URLs that differ only in their query are two entries.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder()).filePath(QString::fromLatin1(digest));
}

std::optional<QString> OssFailbackImageCache::cachedFile(const QString& url) const {
    const QString path = entryPath(url);
    const QFileInfo info(path);
    // QFileInfo reports size 0 for a missing file, so this covers both a missing and an empty
    // entry.
    if (info.size() <= 0) {
        return std::nullopt;
    }
    // The modification time serves as the fetch time, so whatever rewrites it restarts the entry's
    // age.
    const qint64 fetchedAt = info.lastModified().toMSecsSinceEpoch();
    if (Clock::instance().nowMs() - fetchedAt >= options_.maxAgeMs) {
        return std::nullopt;  // expired: the next request fetches it again
    }
    return path;
}

void OssFailbackImageCache::remove(const QString& url) { QFile::remove(entryPath(url)); }

std::optional<QString> OssFailbackImageCache::store(const QString& url, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    if (!budget_) {
        budget_ = std::make_unique<CacheFolderBudget>(folder(), options_.maxBytes);
        budget_->startUp();
    }
    const QString target = entryPath(url);
    QSaveFile out(target);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an earlier entry intact.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        return std::nullopt;
    }
    budget_->added(target);
    return target;
}

QCoro::Task<QString> OssFailbackImageCache::file(QString url) {
    if (!budget_) {
        budget_ = std::make_unique<CacheFolderBudget>(folder(), options_.maxBytes);
        budget_->startUp();
    }
    if (auto hit = cachedFile(url)) {
        touchCacheEntry(*hit);
        co_return std::move(*hit);
    }
    // Nothing suspends between this lookup and the insert below, so two requests for one URL
    // cannot both start a fetch. The local shared_ptr keeps the flight alive after its map entry
    // is gone.
    if (auto it = inFlight_.constFind(url); it != inFlight_.constEnd()) {
        std::shared_ptr<SharedFlight<QString>> flight = *it;
        auto path = co_await flight->wait();
        co_return path;
    }
    auto flight = std::make_shared<SharedFlight<QString>>();
    inFlight_.insert(url, flight);
    const auto alive = alive_;
    QString path;
    std::exception_ptr failure;
    try {
        auto run = fetch(url);
        path = co_await std::move(run);
    } catch (...) {
        // The exception is kept because it goes to two places: the requests that joined this
        // flight and this caller.
        failure = std::current_exception();
    }
    if (*alive) {
        // Removed before the flight completes, so a request made after a failure starts a new
        // fetch instead of joining the failed one.
        inFlight_.remove(url);
    }
    if (failure) {
        flight->fail(failure);
        std::rethrow_exception(failure);
    }
    flight->resolve(path);
    co_return path;
}

QCoro::Task<void> OssFailbackImageCache::acquire() {
    if (running_ < kMaxConcurrentFetches) {
        ++running_;
        peak_ = std::max(peak_, running_);
        co_return;
    }
    auto slot = std::make_shared<SharedFlight<bool>>();
    waiting_.push_back(slot);
    co_await slot->wait();
}

// With 10 fetches running and 3 waiting, the first three releases each hand over a slot in arrival
// order and running_ stays 10; only later releases lower it. Lowering it first would let a
// newcomer overtake the queue.
void OssFailbackImageCache::release() {
    if (!waiting_.empty()) {
        // The slot passes to the next waiter: running_ stays.
        auto next = waiting_.front();
        waiting_.pop_front();
        next->resolve(true);
        return;
    }
    --running_;
}

QCoro::Task<QString> OssFailbackImageCache::fetch(QString url) {
    const auto alive = alive_;
    auto take = acquire();
    co_await std::move(take);
    if (!*alive) {
        throw std::runtime_error("image cache closed");
    }
    const QStringList candidates = options_.candidates(url);
    // Named after the URL asked for, not the candidate, so signed candidates that change with time
    // still fill the same entry.
    const QString target = entryPath(url);
    // Partial data stays under its own name and is never taken for an entry. One fetch per URL
    // means one writer per part file.
    const QString part = target + QStringLiteral(".part");
    QString lastError = QStringLiteral("no candidate");
    bool ok = false;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        auto get = fetcher_->fetchToFile(candidates[i], part);
        const MediaFetchResult result = co_await std::move(get);
        if (!*alive) {
            throw std::runtime_error("image cache closed");
        }
        if (result.ok) {
            ok = true;
            break;
        }
        // urlForLog drops the query, which keeps signatures out of the exception text.
        lastError = httpErrorKindName(result.error->kind) + QLatin1Char(' ') + result.error->message +
                    QStringLiteral(" (") + urlForLog(candidates[i]) + QLatin1Char(')');
        if (!imageCacheMovesOn(*result.error)) {
            break;
        }
    }
    release();
    if (!ok) {
        QFile::remove(part);
        throw std::runtime_error(lastError.toStdString());
    }
    // QFile::rename does not overwrite, so an expired entry has to go first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("image cache entry could not be written");
    }
    if (budget_) {
        budget_->added(target);
    }
    co_return target;
}

}  // namespace qv
