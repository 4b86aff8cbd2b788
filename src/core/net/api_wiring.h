#pragma once

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;
class RealtimeSession;

// Makes ChatSdk::initialize hand the configured API base URL to
// ApiClient::instance(). The wiring calls it before the first initialize.
void installApiClientEndpointsApplier();

// The installed 401 handler: while the WebSocket session is authenticated
// the stored token is put back (the session stays open); otherwise the
// WebSocket client's forced logout ends the session.
QCoro::Task<void> handleHttpUnauthorized(ApiClient* api, std::shared_ptr<RealtimeSession> session, QString message);

// Installs handleHttpUnauthorized over the session on the client (the
// singleton by default).
void installHttpUnauthorizedHandler(std::shared_ptr<RealtimeSession> session, ApiClient* api = nullptr);

}  // namespace qv
