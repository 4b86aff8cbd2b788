#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace qv::server {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the handlers see it, copied out of the HTTP parser so that
// an answer may be written after the parser has moved on.
struct ServerRequest {
    QByteArray method;  // upper case
    QString path;       // decoded path, without the query
    // The path as sent (percent-encoding kept), where an encoded "/" must
    // not split a segment.
    QString encodedPath;
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QHostAddress peer;
    bool tls = false;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // "Bearer <token>" -> token; empty otherwise.
    QString bearerToken() const;
};

// One answer. drop closes the connection without answering; delayMs holds
// the answer back (hang: never answers).
struct ServerResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    bool drop = false;
    bool hang = false;
    int delayMs = 0;
    // The body goes as one chunk of a chunked transfer: no Content-Length,
    // so the peer learns no total size.
    bool chunked = false;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;

    static ServerResponse json(int status, const QJsonObject& object);
    static ServerResponse json(int status, const QJsonDocument& document);
    static ServerResponse text(int status, const QByteArray& body, const QByteArray& contentType);
    // The REST envelope: {success, message, data}.
    static ServerResponse ok(const QJsonValue& data = QJsonValue(), const QString& message = QStringLiteral("ok"));
    // An error in the form the client maps: {success: false, message, code}.
    static ServerResponse error(int status, const QString& message, const QString& code);
};

// The standard reason phrase of a status ("Not Found").
QByteArray reasonPhrase(int status);

// The HTTP/1.1 bytes of an answer (status line, headers, Content-Length,
// body). keepAlive chooses the Connection header.
QByteArray serialiseResponse(const ServerResponse& response, bool keepAlive, bool headOnly);

}  // namespace qv::server
