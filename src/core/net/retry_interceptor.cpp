/*
 * Sends a failed request again with the same request object, whose extra map carries the number of
 * retries made. A resend that fails comes back through onError inside the awaited send, where the
 * raised count ends the nesting at kMaxRetries.
 */
#include "core/net/retry_interceptor.h"

#include "core/base/clock.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"

namespace qv {

bool RetryInterceptor::isRetryable(const HttpError& error) {
    switch (error.kind) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::connectionError:
            // A request the server may have received (the connection dropped
            // after it was written) is not sent twice.
            return !error.requestMayHaveReachedServer;
        default:
            return false;
    }
}

QCoro::Task<InterceptorStep> RetryInterceptor::onError(HttpRequestPtr request, HttpError error) {
    const int attempt = request->extra.value(request_keys::retryCount).toInt();
    if (attempt >= kMaxRetries || !isRetryable(error)) {
        co_return InterceptorStep::next(std::move(error));
    }
    // Waits 200 ms before the first retry and 400 ms before the second.
    co_await Clock::instance().sleep(200 * (attempt + 1));
    // Asked after the wait, because the account may have changed during it.
    const bool current = co_await api_.isRetryForCurrentAccount(request);
    if (!current) {
        co_return InterceptorStep::next(std::move(error));
    }
    // Must be raised before sending, since the nested onError reads it.
    request->extra.insert(request_keys::retryCount, attempt + 1);
    HttpOutcome again = co_await client_.send(request);
    if (again.ok()) {
        co_return InterceptorStep::resolve(again.response());
    }
    // Passes on the error of the latest attempt, not the one that led to the retry.
    co_return InterceptorStep::next(again.error());
}

}  // namespace qv
