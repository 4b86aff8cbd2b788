#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// Makes ChatSdk::initialize hand the configured API base URL to
// ApiClient::instance(). The wiring calls it before the first initialize.
void installApiClientEndpointsApplier();

// The installed 401 handler: while the WebSocket session is authenticated
// the stored token is put back (the session stays open); otherwise the
// WebSocket client's forced logout ends the session.
QCoro::Task<void> handleHttpUnauthorized(ApiClient* api, QString message);

// Installs handleHttpUnauthorized on the client (the singleton by default).
void installHttpUnauthorizedHandler(ApiClient* api = nullptr);

}  // namespace qv
