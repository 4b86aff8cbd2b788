#pragma once

#include "realtime_server.h"

namespace qv::server {

// One accepted socket of the real-time server.
struct RealtimeServer::Session {
    QWebSocket* socket = nullptr;
    qint64 userId = 0;
    bool authenticated = false;
    bool binary = false;
    int connection = 0;
    QString token;  // the login session it authenticated with
};

}  // namespace qv::server
