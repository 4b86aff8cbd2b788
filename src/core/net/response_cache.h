#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <list>
#include <optional>

#include "core/net/http_interceptor.h"

namespace qv {

// The key of a request in the response cache: the full URL with its query,
// then "|account=" and the SHA-256 of the Authorization header's value, or
// "anonymous" without one.
QString responseCacheKey(const QUrl& url, const HttpHeaders& headers);

// The in-memory store of cached answers: at most 50 MiB in total, no entry
// above 2 MiB, least recently used entries evicted first.
class ResponseCache {
public:
    static constexpr qint64 kMaxTotalBytes = 52'428'800;
    static constexpr qint64 kMaxEntryBytes = 2'097'152;

    struct Entry {
        HttpResponse response;
        qint64 storedAtMs = 0;
        qint64 initialAgeMs = 0;
        std::optional<qint64> freshnessMs;  // none: always revalidate
        qint64 size = 0;
    };

    // The entry for a key, marked as just used.
    Entry* find(const QString& key);
    // False when the entry is too large to keep.
    bool put(const QString& key, Entry entry);
    void remove(const QString& key);

    qint64 totalBytes() const { return total_; }
    int count() const { return static_cast<int>(index_.size()); }

private:
    struct Node {
        QString key;
        Entry entry;
    };
    std::list<Node> lru_;  // most recently used first
    QHash<QString, std::list<Node>::iterator> index_;
    qint64 total_ = 0;
};

// Second link of the ApiClient chain: standard HTTP caching for GET. A fresh
// stored answer is given without contacting the server; a stale one with a
// validator is revalidated (304 answers from the stored body); answers are
// stored only when their headers allow it. Never used for POST, never as an
// answer to a failure. Time comes from the process clock.
class ResponseCacheInterceptor final : public HttpInterceptor {
public:
    ResponseCacheInterceptor(ResponseCache& store, std::function<CacheSettings()> defaults)
        : store_(store), defaults_(std::move(defaults)) {}

    QCoro::Task<InterceptorStep> onRequest(HttpRequestPtr request) override;
    QCoro::Task<InterceptorStep> onResponse(HttpRequestPtr request, HttpResponse response) override;

private:
    ResponseCache& store_;
    std::function<CacheSettings()> defaults_;
};

}  // namespace qv
