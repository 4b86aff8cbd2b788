/*
 * Turns each parsed request into a ServerRequest, passes it to the dispatcher and carries out the
 * ServerResponse on the socket. Drop is looked at first, then hang, and only then are the bytes
 * made and written, at once or from a timer. Every path of handleRequest returns true, which tells
 * Qt HttpServer that the request is taken, so missingHandler is not reached from there.
 */
#include "http_front.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace qv::server {
namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        default:
            return "UNKNOWN";
    }
}

void writeAnswer(QTcpSocket* socket, const QByteArray& bytes, bool keepAlive) {
    // A delayed answer can find the peer gone by the time it is written.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    socket->write(bytes);
    if (!keepAlive) {
        // disconnectFromHost still sends what write has queued before it closes; abort would lose
        // it.
        socket->disconnectFromHost();
    }
}

}  // namespace

HttpFront::HttpFront(Dispatcher dispatcher, QObject* parent)
    : QAbstractHttpServer(parent), dispatcher_(std::move(dispatcher)) {}

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    ServerRequest copy;
    copy.method = methodName(request.method());
    copy.path = request.url().path();
    copy.encodedPath = request.url().path(QUrl::FullyEncoded);
    copy.query = request.query();
    copy.headers = request.headers();
    copy.body = request.body();
    copy.peer = request.remoteAddress();
    // Only a connection accepted over TLS has a QSslSocket behind it.
    copy.tls = qobject_cast<QSslSocket*>(socket) != nullptr;

    ServerResponse response = dispatcher_(copy);
    if (response.drop) {
        socket->abort();
        return true;
    }
    if (response.hang) {
        return true;  // the connection stays open and silent until the peer gives up
    }
    const bool keepAlive = copy.header("Connection").toLower() != "close";
    const QByteArray bytes = serialiseResponse(response, keepAlive, copy.method == "HEAD");
    if (response.delayMs <= 0) {
        writeAnswer(socket, bytes, keepAlive);
        return true;
    }
    // The socket may be deleted during the delay, which clears the QPointer. With this as the
    // timer's context, the call is dropped too if the front goes first.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(response.delayMs, this, [guarded, bytes, keepAlive] {
        if (guarded) {
            writeAnswer(guarded, bytes, keepAlive);
        }
    });
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    // Every request is handled above; this only guards against a change of
    // the parser's contract.
    writeAnswer(socket,
                serialiseResponse(ServerResponse::error(404, QStringLiteral("Not Found"), QStringLiteral("NOT_FOUND")),
                                  false, false),
                false);
}

}  // namespace qv::server
