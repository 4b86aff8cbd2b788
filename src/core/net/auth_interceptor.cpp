/*
 * Ties each request to the account it starts under and drops work that outlives that account.
 * onRequest takes a token snapshot, refuses retries from another session, then writes the account
 * stamps, the cache scope and the headers. onResponse lets ApiClient compare those stamps with the
 * current account, and onError hands it a 401 from the request's own origin. The stamps live in
 * request->extra and must survive retries, since the later checks depend on them.
 */
#include "core/net/auth_interceptor.h"

#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"

namespace qv {
namespace {

// The cancel kind matters even when a response is attached: apiErrorResult then shows its own text
// and ignores what the response said.
HttpError cancellation(const QString& message, std::optional<HttpResponse> response = std::nullopt) {
    HttpError error;
    error.kind = HttpErrorKind::cancel;
    error.message = message;
    error.response = std::move(response);
    return error;
}

bool isStaleRetry(const HttpRequest& request, qint64 session, const QString& fingerprint) {
    // A first attempt has no retryCount, which reads as 0, and cannot be stale. The generation is
    // left out of the comparison, so a retry still passes after the same token was cleared and put
    // back.
    if (request.extra.value(request_keys::retryCount).toInt() == 0) {
        return false;
    }
    if (request.extra.value(request_keys::accountSession).toLongLong() != session) {
        return true;
    }
    return request.extra.value(request_keys::accountFingerprint).toString() != fingerprint;
}

// Keeps the stamps of the first attempt. Overwriting them on a retry would make it match whichever
// account is current, and isStaleRetry would find nothing.
void putIfAbsent(QVariantMap& extra, const QString& key, const QVariant& value) {
    if (!extra.contains(key)) {
        extra.insert(key, value);
    }
}

void stampRequestAccount(HttpRequest& request, qint64 generation, const QString& fingerprint, qint64 session) {
    putIfAbsent(request.extra, request_keys::accountGeneration, generation);
    putIfAbsent(request.extra, request_keys::accountFingerprint, fingerprint);
    putIfAbsent(request.extra, request_keys::accountSession, session);
}

// Scopes the request's cache key to the token generation, once.
void scopeResponseCache(HttpRequest& request, qint64 generation, const CacheSettings& defaults) {
    // A retry already carries the suffix; adding it again would change its cache key.
    const QVariant stamp = request.extra.value(request_keys::cacheGeneration);
    if (stamp.isValid() && !stamp.isNull()) {
        return;
    }
    // Settings on the request itself take precedence over the client's defaults.
    const CacheSettings base = request.cache.value_or(defaults);
    CacheSettings scoped = base;
    // The number is the token generation: with an empty base suffix and generation 3 the result is
    // "|session=3". Putting the same token back therefore also leads to a new key.
    scoped.keySuffix = base.keySuffix + QStringLiteral("|session=") + QString::number(generation);
    request.cache = scoped;
    request.extra.insert(request_keys::cacheGeneration, generation);
}

}  // namespace

QCoro::Task<InterceptorStep> AuthInterceptor::onRequest(HttpRequestPtr request) {
    if (request->skipAuth()) {
        if (isStaleRetry(*request, api_.accountSession(), QStringLiteral("skip-auth"))) {
            co_return InterceptorStep::reject(cancellation(kRetryCancelled));
        }
        // The fixed text stands in for a token fingerprint; isRetryForCurrentAccount compares
        // against the same text. No stored token is read on this path.
        stampRequestAccount(*request, api_.tokenGeneration(), QStringLiteral("skip-auth"), api_.accountSession());
        co_return InterceptorStep::next();
    }
    AuthSnapshot snapshot;
    try {
        snapshot = co_await api_.loadAuthSnapshot();
    } catch (const AccountChangedDuringAuth&) {
        co_return InterceptorStep::reject(cancellation(kCancelledDuringAuth));
    } catch (...) {
        HttpError error;
        error.kind = HttpErrorKind::unknown;
        error.message =
            QStringLiteral("Reading the stored token failed: ") + describeException(std::current_exception());
        // The failure comes before sending, so the server cannot have seen this request.
        error.requestMayHaveReachedServer = false;
        co_return InterceptorStep::reject(std::move(error));
    }
    if (!snapshot.token) {
        // Nobody is signed in: the server can only refuse it, and that
        // refusal would say nothing about a session.
        HttpError error;
        error.kind = HttpErrorKind::cancel;
        error.message = kNoSession;
        error.requestMayHaveReachedServer = false;
        co_return InterceptorStep::reject(std::move(error));
    }
    const QString fingerprint = accountFingerprint(snapshot.token);
    if (isStaleRetry(*request, snapshot.session, fingerprint)) {
        co_return InterceptorStep::reject(cancellation(kRetryCancelled));
    }
    // The stamps come from the snapshot, not from api_, so that generation, session and
    // fingerprint describe the very token sent in the header.
    stampRequestAccount(*request, snapshot.generation, fingerprint, snapshot.session);
    scopeResponseCache(*request, snapshot.generation, api_.cacheOptions());
    if (snapshot.token) {
        setHeaderValue(request->headers, "Authorization", "Bearer " + snapshot.token->toUtf8());
    }
    // Both client headers are left out until ApiClient::ensureClientInfo has filled their values;
    // nothing here triggers that.
    if (api_.appVersion()) {
        setHeaderValue(request->headers, "X-App-Version", api_.appVersion()->toUtf8());
    }
    if (api_.deviceId()) {
        setHeaderValue(request->headers, "X-Device-Id", api_.deviceId()->toUtf8());
    }
    co_return InterceptorStep::next();
}

QCoro::Task<InterceptorStep> AuthInterceptor::onResponse(HttpRequestPtr request, HttpResponse response) {
    if (request->skipAuth()) {
        co_return InterceptorStep::next(std::move(response));
    }
    const bool current = co_await api_.isResponseForCurrentAccount(request);
    if (!current) {
        // The account changed while the request was under way. The response travels inside the
        // cancellation instead of reaching the caller as a success.
        co_return InterceptorStep::reject(cancellation(kResponseDiscarded, std::move(response)));
    }
    co_return InterceptorStep::next(std::move(response));
}

QCoro::Task<InterceptorStep> AuthInterceptor::onError(HttpRequestPtr request, HttpError error) {
    // A 401 from the host a redirect led to speaks for that host only: it
    // never got the token, so it says nothing about this session.
    if (error.response && error.response->status == 401 && isSameOrigin(error.response->url, request->url)) {
        // Awaited before the error moves on, so if this 401 ends the session, the token is already
        // cleared when the next step sees the error.
        co_await api_.handleUnauthorizedResponse(request);
    }
    // The error is passed on unchanged, whether or not the 401 was acted on.
    co_return InterceptorStep::next(std::move(error));
}

}  // namespace qv
