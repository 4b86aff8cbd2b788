#pragma once

#include "core/net/http_interceptor.h"

namespace qv {

class ApiClient;

// First link of the ApiClient chain: adds the bearer token and the client
// information headers, stamps each request with the account it started for,
// drops retries and answers of an account that is no longer current, and
// runs the 401 path. Requests marked "skipAuth" get no header and no check;
// any other request is not sent while nobody is signed in.
class AuthInterceptor final : public HttpInterceptor {
public:
    explicit AuthInterceptor(ApiClient& api) : api_(api) {}

    QCoro::Task<InterceptorStep> onRequest(HttpRequestPtr request) override;
    QCoro::Task<InterceptorStep> onResponse(HttpRequestPtr request, HttpResponse response) override;
    QCoro::Task<InterceptorStep> onError(HttpRequestPtr request, HttpError error) override;

    static inline const QString kCancelledDuringAuth =
        QStringLiteral("Request cancelled because the account changed during authentication");
    static inline const QString kRetryCancelled = QStringLiteral("Request retry cancelled because the account changed");
    static inline const QString kNoSession = QStringLiteral("Request not sent because nobody is signed in");
    static inline const QString kResponseDiscarded = QStringLiteral("Response discarded because the account changed");

private:
    ApiClient& api_;
};

}  // namespace qv
