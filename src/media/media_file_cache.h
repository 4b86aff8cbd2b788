#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

class OssFailbackImageCache;

// The media file store as screens use it: a URL becomes a local file (one
// download while the entry is valid), and a URL whose picture failed to
// load is dropped so that the next attempt fetches afresh. Null cache: the
// process's store.
QCoro::Task<QString> getCachedMediaFile(QString url, OssFailbackImageCache* cache = nullptr);
void evictCachedMediaFile(const QString& url, OssFailbackImageCache* cache = nullptr);

}  // namespace qv
