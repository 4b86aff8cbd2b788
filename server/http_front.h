#pragma once

#include <QAbstractHttpServer>
#include <functional>

#include "server_http.h"

namespace qv::server {

// The HTTP side of the server: Qt HttpServer parses each request; the answer
// is written to the socket here, so that it can be held back (delay), never
// sent (hang) or replaced by closing the connection (drop).
class HttpFront : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Dispatcher = std::function<ServerResponse(const ServerRequest&)>;

    explicit HttpFront(Dispatcher dispatcher, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Dispatcher dispatcher_;
};

}  // namespace qv::server
