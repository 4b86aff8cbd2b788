#pragma once

#include "core/net/http_interceptor.h"

namespace qv {

class ApiClient;
class HttpClient;

// Last link of the ApiClient chain: a request that failed before it can
// have reached the server (connection error, connection or send time-out)
// is sent again through the whole chain, at most twice, 200 ms x (n + 1)
// after the failure, and only while its account is still current. A
// receive time-out, an error status or a cancellation is never retried.
class RetryInterceptor final : public HttpInterceptor {
public:
    static constexpr int kMaxRetries = 2;

    RetryInterceptor(ApiClient& api, HttpClient& client) : api_(api), client_(client) {}

    QCoro::Task<InterceptorStep> onError(HttpRequestPtr request, HttpError error) override;

    static bool isRetryable(const HttpError& error);

private:
    ApiClient& api_;
    HttpClient& client_;
};

}  // namespace qv
