#pragma once

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/net/session_token.h"
#include "core/sdk/chat_sdk.h"

namespace qv {

class ApiClient;
class RealtimeSession;

// The configured API base URL handed to the REST client. The wiring
// attaches it to ChatSdk before the first initialize.
class ApiClientEndpoints final : public EndpointsTarget {
public:
    explicit ApiClientEndpoints(ApiClient& api) : api_(api) {}
    void apply(const ServerEndpoints& endpoints) override;

private:
    ApiClient& api_;
};

// A 401 over the real-time session: while the WebSocket session is
// authenticated the stored token is put back on the client (the session
// stays open); otherwise the WebSocket client's forced logout ends the
// session.
class RealtimeSessionExpiry final : public SessionExpiry {
public:
    RealtimeSessionExpiry(ApiClient& api, std::shared_ptr<RealtimeSession> session)
        : api_(api), session_(std::move(session)) {}
    QCoro::Task<void> expired(QString message) override;

private:
    ApiClient& api_;
    std::shared_ptr<RealtimeSession> session_;
};

}  // namespace qv
