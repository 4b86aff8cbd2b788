/*
 * Passes each session call straight to the held WsClient, whose task connect returns as is.
 */
#include "im/api/session_connection.h"

#include "im/ws/ws_client.h"

namespace qv {

void WsSessionConnection::reset() { ws_.reset(); }

QCoro::Task<void> WsSessionConnection::connect(std::optional<QString> token) { return ws_.connect(std::move(token)); }

void WsSessionConnection::disconnect() { ws_.disconnect(); }

}  // namespace qv
