/*
 * Builds answers as ServerResponse values and turns them into HTTP/1.1 bytes. ok and error wrap
 * their arguments in a JSON object and pass it to json, which hands compact text on to text, where
 * status, body and Content-Type are set. serialiseResponse then writes the status line, the stored
 * headers and its own framing headers, and the body last. Header lookups on requests and answers
 * walk the list in order and ignore case, so the first match counts.
 */
#include "server_http.h"

namespace qv::server {

// A header sent with an empty value gives the same result as an absent one, so callers cannot tell
// the two apart here.
QByteArray ServerRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// The scheme is matched with its case, so "bearer abc" gives an empty token. Extra spaces are
// dropped: "Bearer  abc" leaves " abc" after the seven prefix bytes, and the last trim makes it
// "abc".
QString ServerRequest::bearerToken() const {
    const QByteArray value = header("Authorization").trimmed();
    static const QByteArray prefix("Bearer ");
    if (value.size() <= prefix.size() || !value.startsWith(prefix)) {
        return {};
    }
    return QString::fromUtf8(value.mid(prefix.size())).trimmed();
}

// A match is overwritten in place and keeps its position and the spelling it was first stored
// with, so a list built through this method holds one entry per name.
void ServerResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray ServerResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

ServerResponse ServerResponse::json(int status, const QJsonObject& object) {
    return json(status, QJsonDocument(object));
}

ServerResponse ServerResponse::json(int status, const QJsonDocument& document) {
    return text(status, document.toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
}

ServerResponse ServerResponse::text(int status, const QByteArray& body, const QByteArray& contentType) {
    ServerResponse response;
    response.status = status;
    response.body = body;
    // An empty content type leaves the header out instead of sending it blank.
    if (!contentType.isEmpty()) {
        response.setHeader("Content-Type", contentType);
    }
    return response;
}

ServerResponse ServerResponse::ok(const QJsonValue& data, const QString& message) {
    QJsonObject body{{QStringLiteral("success"), true}, {QStringLiteral("message"), message}};
    // The default data is a JSON null, which is kept, so the answer still has a "data" key. An
    // undefined value would drop the key, as QJsonObject::insert does.
    body.insert(QStringLiteral("data"), data);
    return json(200, body);
}

ServerResponse ServerResponse::error(int status, const QString& message, const QString& code) {
    return json(status, QJsonObject{{QStringLiteral("success"), false},
                                    {QStringLiteral("message"), message},
                                    {QStringLiteral("code"), code}});
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        // A status outside the list still gets a phrase, so the status line keeps its three
        // fields.
        default:
            return "Status";
    }
}

QByteArray serialiseResponse(const ServerResponse& response, bool keepAlive, bool headOnly) {
    QByteArray out;
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        // These three are worked out below from the body and keepAlive. Passing on stored ones
        // could send them twice or contradict the bytes that follow.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0) {
            continue;
        }
        out += name + ": " + value + "\r\n";
    }
    // HTTP allows no body for 204, 304 and 1xx, so even a filled response.body is left out, along
    // with its length and the chunked header.
    const bool bodyless =
        response.status == 204 || response.status == 304 || (response.status >= 100 && response.status < 200);
    const bool chunked = response.chunked && !bodyless;
    if (chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else if (!bodyless) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (chunked && !headOnly) {
        // A chunk of size zero ends the transfer, so an empty body writes only the terminator
        // below. Sizes are hexadecimal: 26 bytes are announced as "1a".
        if (!response.body.isEmpty()) {
            out += QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n";
        }
        out += "0\r\n\r\n";
    } else if (!bodyless && !headOnly) {
        out += response.body;
    }
    return out;
}

}  // namespace qv::server
