#pragma once

#include <qcoro/qcorotask.h>

#include "core/net/http_types.h"

namespace qv {

// One link of the HTTP client's chain. Hooks run in chain order: onRequest
// before sending, onResponse after a successful answer, onError after a
// failure. Each returns InterceptorStep::next to pass on, resolve to answer
// the caller at once, or reject to fail at once (later links do not run).
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    virtual QCoro::Task<InterceptorStep> onRequest(HttpRequestPtr request);
    virtual QCoro::Task<InterceptorStep> onResponse(HttpRequestPtr request, HttpResponse response);
    virtual QCoro::Task<InterceptorStep> onError(HttpRequestPtr request, HttpError error);
};

}  // namespace qv
