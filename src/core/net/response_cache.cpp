/*
 * Decides which GET answers may be kept, for how long, and when a kept one can stand for a new
 * request. onRequest computes the key, looks the entry up and either answers from it, adds
 * validators for a revalidation, or lets the request go on. It leaves notes in request->extra,
 * from which onResponse learns where to store the answer and whether a 304 belongs to this cache.
 * ResponseCache holds the entries in a list ordered by use, with a hash of iterators into it and a
 * running byte total; put and remove must keep the three in step.
 */
#include "core/net/response_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

#include "core/base/clock.h"

namespace qv {
namespace {

// Both are keys in request->extra. The first holds the cache key for onResponse; the second marks
// a request whose validators were added by this cache.
const QString kCacheKey = QStringLiteral("_cacheKey");
const QString kRevalidationKey = QStringLiteral("_cacheRevalidationKey");

struct CacheControl {
    std::optional<qint64> maxAgeS;
    bool noStore = false;
    bool noCache = false;
};

CacheControl parseCacheControl(const QByteArray& value) {
    CacheControl cc;
    // A quoted list such as no-cache="a,b" is cut at its comma too, but its first piece still
    // starts with "no-cache=" and is recognised. It counts as a plain no-cache, which is the
    // stricter reading.
    for (const QByteArray& raw : value.split(',')) {
        const QByteArray directive = raw.trimmed().toLower();
        if (directive == "no-store") {
            cc.noStore = true;
        } else if (directive == "no-cache" || directive.startsWith("no-cache=")) {
            cc.noCache = true;
        } else if (directive.startsWith("max-age=")) {
            bool ok = false;
            // Quotes are dropped, so max-age="60" reads as 60. A negative or unreadable number
            // leaves maxAgeS as it was.
            const qint64 seconds = directive.mid(8).replace('"', "").toLongLong(&ok);
            if (ok && seconds >= 0) {
                cc.maxAgeS = seconds;
            }
        }
    }
    return cc;
}

std::optional<qint64> parseHttpDateMs(const QByteArray& value) {
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // The C locale keeps the day and month names English whatever the user's language is.
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(value.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!time.isValid()) {
        return std::nullopt;
    }
    // The format matches "GMT" as literal text, so the parsed time is taken as local. This
    // relabels the same clock reading as UTC without shifting it.
    time.setTimeSpec(Qt::UTC);
    return time.toMSecsSinceEpoch();
}

// How long an answer stays fresh: max-age, else Expires minus Date; none
// when it must be revalidated every time.
std::optional<qint64> freshnessOf(const HttpResponse& response) {
    const CacheControl cc = parseCacheControl(response.header("Cache-Control"));
    // no-cache is checked first and so wins over a max-age in the same header.
    if (cc.noCache) {
        return std::nullopt;
    }
    if (cc.maxAgeS) {
        return *cc.maxAgeS * 1000;
    }
    const std::optional<qint64> expires = parseHttpDateMs(response.header("Expires"));
    if (!expires) {
        return std::nullopt;
    }
    // Without a readable Date the current time takes its place. An Expires ten minutes after Date
    // gives 600000 ms; one at or before Date gives 0, which onRequest does not treat as fresh.
    const qint64 date = parseHttpDateMs(response.header("Date")).value_or(Clock::instance().nowMs());
    return qMax<qint64>(0, *expires - date);
}

bool hasValidator(const HttpResponse& response) {
    return !response.header("ETag").isEmpty() || !response.header("Last-Modified").isEmpty();
}

bool isStorable(const HttpRequest& request, const HttpResponse& response) {
    if (request.method != "GET" || response.status != 200) {
        return false;
    }
    if (parseCacheControl(headerValue(request.headers, "Cache-Control")).noStore) {
        return false;
    }
    const CacheControl cc = parseCacheControl(response.header("Cache-Control"));
    // The cache key covers the URL and the account but no other request header, so an answer that
    // varies by one could be given to the wrong request.
    if (cc.noStore || !response.header("Vary").trimmed().isEmpty()) {
        return false;
    }
    // With neither a lifetime nor a validator, the entry could not be used again.
    return freshnessOf(response).has_value() || hasValidator(response);
}

qint64 sizeOf(const HttpResponse& response) {
    qint64 size = response.bytes.size();
    for (const auto& [name, value] : response.headers) {
        size += name.size() + value.size();
    }
    return size;
}

// Works on a copy, so the fromCache mark does not get into the stored entry.
HttpResponse answerFrom(const ResponseCache::Entry& entry) {
    HttpResponse response = entry.response;
    response.fromCache = true;
    return response;
}

}  // namespace

QString responseCacheKey(const QUrl& url, const HttpHeaders& headers) {
    QByteArray authorization = headerValue(headers, "Authorization");
    if (authorization.isEmpty()) {
        authorization = headerValue(headers, "authorization");
    }
    // The hash keeps accounts apart without putting the authorization value itself into the key.
    const QString account =
        authorization.isEmpty()
            ? QStringLiteral("anonymous")
            : QString::fromLatin1(QCryptographicHash::hash(authorization, QCryptographicHash::Sha256).toHex());
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("|account=") + account;
}

// ---- store

ResponseCache::Entry* ResponseCache::find(const QString& key) {
    auto it = index_.find(key);
    if (it == index_.end()) {
        return nullptr;
    }
    // splice relinks the node without copying it, so the iterator held in index_ stays valid.
    lru_.splice(lru_.begin(), lru_, it.value());
    return &lru_.front().entry;
}

bool ResponseCache::put(const QString& key, Entry entry) {
    // The old entry goes first, even if the new one then proves too large: an outdated answer must
    // not remain, and its bytes must not be counted twice.
    remove(key);
    if (entry.size > kMaxEntryBytes) {
        return false;
    }
    total_ += entry.size;
    lru_.push_front(Node{key, std::move(entry)});
    index_.insert(key, lru_.begin());
    // Evicts from the least recently used end. The new entry sits at the front and is far below
    // the total limit, so the loop stops before reaching it.
    while (total_ > kMaxTotalBytes && !lru_.empty()) {
        const Node& last = lru_.back();
        total_ -= last.entry.size;
        index_.remove(last.key);
        lru_.pop_back();
    }
    return true;
}

void ResponseCache::remove(const QString& key) {
    auto it = index_.find(key);
    if (it == index_.end()) {
        return;
    }
    // Takes off the size that put added, so an entry's size must not be changed while it is in the
    // list.
    total_ -= it.value()->entry.size;
    lru_.erase(it.value());
    index_.erase(it);
}

// ---- interceptor

QCoro::Task<InterceptorStep> ResponseCacheInterceptor::onRequest(HttpRequestPtr request) {
    // The note is present only if this cache added the validators; without it, conditional headers
    // set by the caller are left alone.
    if (request->extra.remove(kRevalidationKey) > 0) {
        // Validators of an earlier attempt of this request object.
        removeHeader(request->headers, "If-None-Match");
        removeHeader(request->headers, "If-Modified-Since");
    }
    const CacheSettings settings = request->cache.value_or(defaults_());
    if (settings.policy == CacheSettings::Policy::noCache || request->method != "GET") {
        // Without a key, onResponse passes the answer through and leaves the store untouched.
        request->extra.remove(kCacheKey);
        co_return InterceptorStep::next();
    }
    const QString key = responseCacheKey(request->url, request->headers) + settings.keySuffix;
    // Noted before the no-store check, so that onResponse can still drop an older entry under this
    // key.
    request->extra.insert(kCacheKey, key);
    const CacheControl asked = parseCacheControl(headerValue(request->headers, "Cache-Control"));
    if (asked.noStore) {
        co_return InterceptorStep::next();
    }
    ResponseCache::Entry* entry = store_.find(key);
    if (!entry) {
        co_return InterceptorStep::next();
    }
    const qint64 age = Clock::instance().nowMs() - entry->storedAtMs;
    // maxStaleMs limits the time since storing, even for an entry that is still fresh. A negative
    // age means the clock was set back, so the age cannot be relied on.
    if (age > settings.maxStaleMs || age < 0) {
        store_.remove(key);
        co_return InterceptorStep::next();
    }
    // initialAgeMs is the age the answer already had on arrival. With 60 s of freshness and 30 s
    // of initial age, the entry is fresh at 29 s but not at 30 s.
    if (!asked.noCache && entry->freshnessMs && age + entry->initialAgeMs < *entry->freshnessMs) {
        co_return InterceptorStep::resolve(answerFrom(*entry));
    }
    if (!hasValidator(entry->response)) {
        store_.remove(key);
        co_return InterceptorStep::next();
    }
    const QByteArray etag = entry->response.header("ETag");
    const QByteArray lastModified = entry->response.header("Last-Modified");
    if (!etag.isEmpty()) {
        setHeaderValue(request->headers, "If-None-Match", etag);
    }
    if (!lastModified.isEmpty()) {
        setHeaderValue(request->headers, "If-Modified-Since", lastModified);
    }
    request->extra.insert(kRevalidationKey, key);
    co_return InterceptorStep::next();
}

QCoro::Task<InterceptorStep> ResponseCacheInterceptor::onResponse(HttpRequestPtr request, HttpResponse response) {
    const QString key = request->extra.value(kCacheKey).toString();
    if (key.isEmpty()) {
        co_return InterceptorStep::next(std::move(response));
    }
    const qint64 now = Clock::instance().nowMs();
    // A 304 without the note was not asked for by this cache and is not answered from the store.
    if (response.status == 304 && request->extra.contains(kRevalidationKey)) {
        ResponseCache::Entry* entry = store_.find(key);
        // The entry may have been evicted or removed while the request was under way, and a 304
        // has no body to give instead.
        if (!entry) {
            HttpError error;
            error.kind = HttpErrorKind::badResponse;
            error.message = QStringLiteral("The server answered 304 for an answer that is no longer stored");
            error.response = std::move(response);
            co_return InterceptorStep::reject(std::move(error));
        }
        // The 304's own caching headers replace the stored ones.
        for (const QByteArray name : {"Cache-Control", "Expires", "Date", "ETag", "Last-Modified"}) {
            const QByteArray value = response.header(name);
            // A header missing from the 304 keeps its stored value.
            if (!value.isEmpty()) {
                setHeaderValue(entry->response.headers, name, value);
            }
        }
        // put erases the node that entry points to, so the new state is built in a copy. The old
        // size also stays in the list until remove has subtracted it.
        ResponseCache::Entry refreshed = *entry;
        refreshed.storedAtMs = now;
        refreshed.initialAgeMs = 0;
        refreshed.freshnessMs = freshnessOf(refreshed.response);
        refreshed.size = sizeOf(refreshed.response);
        HttpResponse answer = answerFrom(refreshed);
        store_.put(key, std::move(refreshed));
        co_return InterceptorStep::next(std::move(answer));
    }
    if (isStorable(*request, response)) {
        ResponseCache::Entry entry;
        entry.response = response;
        entry.response.fromCache = false;
        entry.storedAtMs = now;
        // "Age: 30" gives 30000 ms; a missing, unreadable or negative value gives 0.
        entry.initialAgeMs = qMax<qint64>(0, response.header("Age").trimmed().toLongLong()) * 1000;
        entry.freshnessMs = freshnessOf(response);
        entry.size = sizeOf(response);
        store_.put(key, std::move(entry));
    } else if (request->method == "GET") {
        // A newer answer that may not be kept still makes the older one obsolete.
        store_.remove(key);
    }
    co_return InterceptorStep::next(std::move(response));
}

}  // namespace qv
