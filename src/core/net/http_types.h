#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Case-insensitive header lookups on a header list.
QByteArray headerValue(const HttpHeaders& headers, const QByteArray& name);
bool hasHeader(const HttpHeaders& headers, const QByteArray& name);
void setHeaderValue(HttpHeaders& headers, const QByteArray& name, const QByteArray& value);
void removeHeader(HttpHeaders& headers, const QByteArray& name);

// One part of a multipart/form-data body: a field (no file name) or a file,
// given as bytes or, for files of any size, as a path read while sending.
struct HttpFormPart {
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
    QString filePath;  // when set, the body streams from this file instead of data
};

struct HttpFormData {
    QList<HttpFormPart> parts;
    void addField(const QString& name, const QString& value) { parts.append({name, {}, {}, value.toUtf8(), {}}); }
    void addFile(const QString& name, const QString& fileName, const QByteArray& contentType, const QByteArray& data) {
        parts.append({name, fileName, contentType, data, {}});
    }
    void addFileFromPath(const QString& name, const QString& fileName, const QByteArray& contentType,
                         const QString& path) {
        parts.append({name, fileName, contentType, {}, path});
    }
};

// A request body: none, a JSON value (maps and lists), raw bytes (with the
// request's content type), or form data.
struct HttpBody {
    std::variant<std::monostate, QVariant, QByteArray, HttpFormData> value;

    HttpBody() = default;
    static HttpBody json(const QVariant& mapOrList) { return HttpBody{mapOrList}; }
    static HttpBody raw(const QByteArray& bytes) { return HttpBody{bytes}; }
    static HttpBody form(HttpFormData data) { return HttpBody{std::move(data)}; }
    bool isEmpty() const;

private:
    template <typename T>
    explicit HttpBody(T v) : value(std::move(v)) {}
};

// How the response cache treats one request.
struct CacheSettings {
    enum class Policy { standard, noCache };
    Policy policy = Policy::standard;
    qint64 maxStaleMs = 300'000;  // an entry is not used later than this after it was stored
    QString keySuffix;            // appended to the request's cache key
};

struct HttpRequest {
    QByteArray method = "GET";
    QString path;       // relative to the client's base URL, or an absolute URL
    QVariantMap query;  // appended to the URL
    HttpHeaders headers;
    HttpBody body;
    QByteArray contentType;  // empty: chosen from the body
    // Per-request markers and stamps ("skipAuth", "_retryCount", ...); never sent.
    QVariantMap extra;
    std::optional<CacheSettings> cache;
    // The full URL of the last attempt (base, path and query), set when sent.
    QUrl url;

    bool skipAuth() const { return extra.value(QStringLiteral("skipAuth")).toBool(); }
};
using HttpRequestPtr = std::shared_ptr<HttpRequest>;

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray bytes;  // the body as received
    // The decoded body: maps and lists for JSON content types, else text.
    QVariant data;
    QUrl url;
    bool fromCache = false;

    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
};

enum class HttpErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,  // an answer with a status outside 200-299
    cancel,
    connectionError,
    unknown,
};
QString httpErrorKindName(HttpErrorKind kind);

// A failed request: its kind, the transport's description, and the answer
// when one arrived.
struct HttpError {
    HttpErrorKind kind = HttpErrorKind::unknown;
    QString message;
    std::optional<HttpResponse> response;
    // False only when the request certainly never reached the server (it
    // failed while connecting, or while its body was still being written);
    // only such requests may be sent again.
    bool requestMayHaveReachedServer = true;
    // An answer arrived but could not be read: not valid JSON for its
    // content type, or larger than the client accepts.
    bool malformedAnswer = false;
};

// The answer of the HTTP client: a response or an error, never an exception.
class HttpOutcome {
public:
    HttpOutcome(HttpResponse response) : value_(std::move(response)) {}
    HttpOutcome(HttpError error) : value_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<HttpResponse>(value_); }
    const HttpResponse& response() const { return std::get<HttpResponse>(value_); }
    const HttpError& error() const { return std::get<HttpError>(value_); }

private:
    std::variant<HttpResponse, HttpError> value_;
};

// What an interceptor hook decided: go on to the next interceptor, answer
// the caller now with a response (resolve), or fail now (reject).
struct InterceptorStep {
    enum class Action { next, resolve, reject };
    Action action = Action::next;
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;

    static InterceptorStep next() { return {}; }
    static InterceptorStep next(HttpResponse r) { return {Action::next, std::move(r), std::nullopt}; }
    static InterceptorStep next(HttpError e) { return {Action::next, std::nullopt, std::move(e)}; }
    static InterceptorStep resolve(HttpResponse r) { return {Action::resolve, std::move(r), std::nullopt}; }
    static InterceptorStep reject(HttpError e) { return {Action::reject, std::nullopt, std::move(e)}; }
};

}  // namespace qv
