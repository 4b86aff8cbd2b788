/*
 * Turns a URL into a local path, or drops its entry, through the chosen store; nothing is kept or
 * checked here, so results and failures are the store's own.
 */
#include "media/media_file_cache.h"

#include "media/oss_failback_image_cache.h"

namespace qv {

QCoro::Task<QString> getCachedMediaFile(QString url, OssFailbackImageCache* cache) {
    OssFailbackImageCache& store = cache ? *cache : OssFailbackImageCache::instance();
    auto get = store.file(std::move(url));
    QString path = co_await std::move(get);
    co_return path;
}

void evictCachedMediaFile(const QString& url, OssFailbackImageCache* cache) {
    (cache ? *cache : OssFailbackImageCache::instance()).remove(url);
}

}  // namespace qv
