/*
 * Sends HTTP requests through a chain of interceptors and turns what comes back into an
 * HttpOutcome. get, post, put and del build a request for send(), which resolves the URL, runs the
 * onRequest links, hands over to transfer(), and then runs the onResponse or the onError links.
 * transfer() follows redirects itself, one startHop() at a time with an HttpTransfer watching it,
 * and outcomeOf() judges the last reply. Both coroutines hold a token of guard_ and test it before
 * they use members again after a wait, because the client may be destroyed meanwhile.
 */
#include "core/net/http_client.h"

#include <atomic>

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <stdexcept>

#include "core/base/clock.h"
#include "core/net/http_settings.h"
#include "core/net/http_transfer.h"

namespace qv {

// ---- interceptor defaults

QCoro::Task<InterceptorStep> HttpInterceptor::onRequest(HttpRequestPtr) { co_return InterceptorStep::next(); }

// Hands the response on inside the step: send() takes it back out of a "next" step without a
// check, so an override that goes on must return one too.
QCoro::Task<InterceptorStep> HttpInterceptor::onResponse(HttpRequestPtr, HttpResponse response) {
    co_return InterceptorStep::next(std::move(response));
}

// As with onResponse, the "next" step must carry the error, because send() reads it from there for
// the following link.
QCoro::Task<InterceptorStep> HttpInterceptor::onError(HttpRequestPtr, HttpError error) {
    co_return InterceptorStep::next(std::move(error));
}

namespace {

bool isJsonContentType(const QByteArray& contentType) {
    // Parameters are cut off first, so "application/json; charset=utf-8" counts as JSON, and so
    // does a suffixed type such as "application/problem+json".
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

QString queryText(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return value.toString();
}

// Describes a reply that ended without an HTTP status. Whether the request had gone out comes from
// the transfer, since the reply's error code alone does not tell.
HttpError classify(QNetworkReply* reply, const HttpTransfer& transfer) {
    HttpError error;
    error.message = reply->errorString();
    error.requestMayHaveReachedServer = transfer.requestSent();
    switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::RemoteHostClosedError:
            error.kind = HttpErrorKind::connectionError;
            break;
        case QNetworkReply::TimeoutError:
            // The same Qt error covers both time-outs: once the request is out the wait was for
            // the answer, before that it was for the connection.
            error.kind = transfer.requestSent() ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
            break;
        case QNetworkReply::SslHandshakeFailedError:
            // A handshake can also fail without any certificate error being reported, for instance
            // when the peer drops the connection; that counts as a connection error.
            error.kind = transfer.sslErrorsSeen() ? HttpErrorKind::badCertificate : HttpErrorKind::connectionError;
            break;
        case QNetworkReply::OperationCanceledError:
            error.kind = HttpErrorKind::cancel;
            break;
        default:
            error.kind = HttpErrorKind::unknown;
            break;
    }
    if (error.message.isEmpty()) {
        error.message = QStringLiteral("network error %1").arg(static_cast<int>(reply->error()));
    }
    return error;
}

bool isWebUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"http" || url.scheme() == u"https");
}

// Leaves out 304, which is an answer to a cache check and names no new place to go.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A value inside a quoted header parameter. A quote would end the value
// early and a line break would end the header, letting a file's name add
// headers of its own; they go percent-encoded, as browsers send them.
QString quotedParameter(QString value) {
    value.replace(u'"', QStringLiteral("%22"))
        .replace(u'\r', QStringLiteral("%0D"))
        .replace(u'\n', QStringLiteral("%0A"));
    return value;
}

// The form's parts, each file read from disk while the request goes out.
QHttpMultiPart* multipartFor(const HttpFormData& form) {
    // Has no parent yet: startHop() gives it to the reply once there is one. The files opened
    // below are its children and go with it.
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpFormPart& part : form.parts) {
        QHttpPart httpPart;
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(quotedParameter(part.name));
        if (!part.fileName.isEmpty()) {
            disposition += QStringLiteral("; filename=\"%1\"").arg(quotedParameter(part.fileName));
        }
        httpPart.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        if (!part.contentType.isEmpty()) {
            httpPart.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType);
        }
        if (part.filePath.isEmpty()) {
            httpPart.setBody(part.data);
        } else {
            // Read piece by piece while the request goes out, so that a
            // file of any size never sits in memory; an unreadable file
            // gives an empty part, which the server refuses.
            auto* file = new QFile(part.filePath, multipart);
            if (file->open(QIODevice::ReadOnly)) {
                httpPart.setBodyDevice(file);
            } else {
                httpPart.setBody({});
            }
        }
        multipart->append(httpPart);
    }
    return multipart;
}

// Exactly one of payload and multipart is used; a multipart takes precedence. A GET or another
// method with a body goes through sendCustomRequest.
QNetworkReply* sendHop(QNetworkAccessManager& manager, const QNetworkRequest& netRequest, const QByteArray& method,
                       const QByteArray& payload, QHttpMultiPart* multipart) {
    // Requests without a body go out without an upload device: an empty
    // upload never reports requestSent, which the transfer phases rely on.
    if (payload.isEmpty() && !multipart) {
        if (method == "GET") {
            return manager.get(netRequest);
        } else if (method == "HEAD") {
            return manager.head(netRequest);
        } else if (method == "DELETE") {
            return manager.deleteResource(netRequest);
        } else {
            return manager.sendCustomRequest(netRequest, method);
        }
    } else if (multipart) {
        return method == "POST"  ? manager.post(netRequest, multipart)
               : method == "PUT" ? manager.put(netRequest, multipart)
                                 : manager.sendCustomRequest(netRequest, method, multipart);
    } else {
        return method == "POST"  ? manager.post(netRequest, payload)
               : method == "PUT" ? manager.put(netRequest, payload)
                                 : manager.sendCustomRequest(netRequest, method, payload);
    }
}

// One hop of a transfer on the wire. body null: the hop carries none (a
// redirect that turned the request into a GET).
QNetworkReply* startHop(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& method,
                        const HttpHeaders& headers, const HttpBody* body, const QByteArray& contentType) {
    QNetworkRequest netRequest(url);
    HttpSettings::instance().applyTo(netRequest);
    // Set on each request as well as on the manager, because transfer() must see every redirect
    // itself to strip headers and count hops.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The caller's headers go in before the body is looked at, so a content type set below
    // replaces a "Content-Type" given here.
    for (const auto& [name, value] : headers) {
        netRequest.setRawHeader(name, value);
    }

    QByteArray payload;
    QHttpMultiPart* multipart = nullptr;
    // At most one of the three pointers is set. With a null body all stay null, payload stays
    // empty and sendHop() sends no upload.
    const auto* json = body ? std::get_if<QVariant>(&body->value) : nullptr;
    const auto* raw = body ? std::get_if<QByteArray>(&body->value) : nullptr;
    const auto* form = body ? std::get_if<HttpFormData>(&body->value) : nullptr;
    if (json) {
        payload = QJsonDocument::fromVariant(*json).toJson(QJsonDocument::Compact);
        // QJsonDocument holds only objects and arrays, so a variant of another kind gives empty
        // text. Sending "null" keeps the body valid JSON and keeps sendHop() from treating the
        // request as one without a body.
        if (payload.isEmpty()) {
            payload = "null";
        }
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                             contentType.isEmpty() ? QByteArray("application/json") : contentType);
    } else if (raw) {
        payload = *raw;
        if (!contentType.isEmpty()) {
            netRequest.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        }
    } else if (form) {
        multipart = multipartFor(*form);
    }

    QNetworkReply* reply = sendHop(manager, netRequest, method, payload, multipart);
    // The parts are read while the upload runs, so the form has to live as long as the reply; as
    // its child it is deleted with it.
    if (multipart) {
        multipart->setParent(reply);
    }
    return reply;
}

}  // namespace

// The headers that followRedirect() removes when a redirect leaves the origin: credentials and
// what identifies this client. A new header of that sort has to be added here, or it would travel
// to the other host.
const QList<QByteArray>& originBoundHeaders() {
    static const QList<QByteArray> names{"Authorization", "Proxy-Authorization", "Cookie", "X-Device-Id",
                                         "X-App-Version"};
    return names;
}

bool isSameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& url) { return url.port(url.scheme() == u"https" ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// Gives a map, a list or a scalar for JSON and a string for any other type. Null is returned only
// for invalid JSON, and error is written in that case alone, so it must point to a string.
std::optional<QVariant> decodeBody(const QByteArray& contentType, const QByteArray& bytes, QString* error) {
    if (!isJsonContentType(contentType)) {
        return QVariant(QString::fromUtf8(bytes));
    }
    // An empty body with a JSON type is common for answers without content; it is read as an empty
    // string and not as a parse error.
    if (bytes.trimmed().isEmpty()) {
        return QVariant(QString());
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        return doc.isObject() ? QVariant(doc.object().toVariantMap()) : QVariant(doc.array().toVariantList());
    }
    // A JSON scalar ("true", 42, "text") is valid JSON but not a document.
    QJsonParseError wrappedError{};
    // Wrapping turns a scalar into a document: 42 is parsed as [42] and its one element returned.
    // The size test refuses a body like "1,2", which would be valid only because of the added
    // brackets.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        return wrapped.array().first().toVariant();
    }
    *error = QStringLiteral("The answer is not valid JSON: %1 at offset %2")
                 .arg(parseError.errorString())
                 .arg(parseError.offset);
    return std::nullopt;
}

HttpClient::HttpClient(HttpClientOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), manager_() {
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    settingsVersion_ = HttpSettings::instance().version();
}

// Ends the tokens before the members are destroyed, so a send() or transfer() still waiting finds
// its token false and leaves the members alone.
HttpClient::~HttpClient() { guard_.reset(); }

void HttpClient::setBaseUrl(const QString& url) {
    // An empty URL is accepted and clears the base. Text such as "example.com" parses as a path
    // without a host and throws, with the old base left in place.
    if (!url.isEmpty() && QUrl(url).host().isEmpty()) {
        throw std::invalid_argument("base URL without a host: " + url.toStdString());
    }
    options_.baseUrl = url;
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    interceptors_.push_back(std::move(interceptor));
}

QUrl HttpClient::resolveUrl(const HttpRequest& request) const {
    QUrl url;
    const QUrl asGiven(request.path);
    if (!asGiven.scheme().isEmpty()) {
        url = asGiven;
    } else {
        QString base = options_.baseUrl;
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        QString path = request.path;
        if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) {
            path.prepend(QLatin1Char('/'));
        }
        url = QUrl(base + path);
    }
    if (!request.query.isEmpty()) {
        // Starts from the query already in the URL, so the request's values are added to it and do
        // not replace it.
        QUrlQuery query(url);
        for (auto it = request.query.cbegin(); it != request.query.cend(); ++it) {
            query.addQueryItem(it.key(), queryText(it.value()));
        }
        url.setQuery(query);
    }
    return url;
}

QCoro::Task<HttpOutcome> HttpClient::get(QString path, QVariantMap query, QVariantMap extra) {
    auto request = std::make_shared<HttpRequest>();
    request->path = std::move(path);
    request->query = std::move(query);
    request->extra = std::move(extra);
    co_return co_await send(request);
}

QCoro::Task<HttpOutcome> HttpClient::post(QString path, HttpBody body, QVariantMap extra) {
    auto request = std::make_shared<HttpRequest>();
    request->method = "POST";
    request->path = std::move(path);
    request->body = std::move(body);
    request->extra = std::move(extra);
    co_return co_await send(request);
}

QCoro::Task<HttpOutcome> HttpClient::put(QString path, HttpBody body, QVariantMap extra) {
    auto request = std::make_shared<HttpRequest>();
    request->method = "PUT";
    request->path = std::move(path);
    request->body = std::move(body);
    request->extra = std::move(extra);
    co_return co_await send(request);
}

QCoro::Task<HttpOutcome> HttpClient::del(QString path, HttpBody body, QVariantMap extra) {
    auto request = std::make_shared<HttpRequest>();
    request->method = "DELETE";
    request->path = std::move(path);
    request->body = std::move(body);
    request->extra = std::move(extra);
    co_return co_await send(request);
}

namespace {

// One count for all clients in the process, atomic so that it can be read from any thread.
std::atomic<int> gRequestsInFlight{0};

// Counts one request from its sending to its outcome.
struct InFlightCount {
    InFlightCount() { gRequestsInFlight.fetch_add(1); }
    ~InFlightCount() { gRequestsInFlight.fetch_sub(1); }
    InFlightCount(const InFlightCount&) = delete;
    InFlightCount& operator=(const InFlightCount&) = delete;
};

}  // namespace

int HttpClient::requestsInFlight() { return gRequestsInFlight.load(); }

QCoro::Task<HttpOutcome> HttpClient::send(HttpRequestPtr request) {
    // Lives in the coroutine's frame, so the count falls again on each way out, also when an
    // interceptor throws or the coroutine is destroyed while it waits.
    const InFlightCount inFlight;
    const auto alive = guard_.token();
    // Resolved before the links run so that they can look at the target URL.
    request->url = resolveUrl(*request);
    // Copies keep the links alive even if the client adds more meanwhile.
    const auto chain = interceptors_;
    for (const auto& link : chain) {
        InterceptorStep step = co_await link->onRequest(request);
        // An answer or a refusal given here ends the request before anything is sent, and the
        // onResponse and onError links do not see it.
        if (step.action == InterceptorStep::Action::resolve) {
            co_return HttpOutcome(std::move(*step.response));
        }
        if (step.action == InterceptorStep::Action::reject) {
            co_return HttpOutcome(std::move(*step.error));
        }
    }
    // A link may have waited a long time, for instance for a sign-in, and the client may be gone
    // by now; everything below needs its members.
    if (!alive) {
        HttpError closed;
        closed.kind = HttpErrorKind::cancel;
        closed.message = QStringLiteral("The HTTP client was closed");
        closed.requestMayHaveReachedServer = false;
        co_return HttpOutcome(std::move(closed));
    }
    // Resolved again because a link, or a change of the base URL during the wait, may have altered
    // what the URL is made from.
    request->url = resolveUrl(*request);
    HttpOutcome outcome = co_await transfer(request);
    if (outcome.ok()) {
        HttpResponse response = outcome.response();
        // The links run in the order they were added, here as for the request, and each gets the
        // response the one before it passed on. A rejection here goes straight to the caller and
        // not through the onError links.
        for (const auto& link : chain) {
            InterceptorStep step = co_await link->onResponse(request, std::move(response));
            if (step.action == InterceptorStep::Action::reject) {
                co_return HttpOutcome(std::move(*step.error));
            }
            if (step.action == InterceptorStep::Action::resolve) {
                co_return HttpOutcome(std::move(*step.response));
            }
            response = std::move(*step.response);
        }
        co_return HttpOutcome(std::move(response));
    }
    HttpError error = outcome.error();
    for (const auto& link : chain) {
        InterceptorStep step = co_await link->onError(request, std::move(error));
        // A link can turn the failure into a success, for example with the answer of a repeated
        // request; the links after it are then skipped.
        if (step.action == InterceptorStep::Action::resolve) {
            co_return HttpOutcome(std::move(*step.response));
        }
        if (step.action == InterceptorStep::Action::reject) {
            co_return HttpOutcome(std::move(*step.error));
        }
        error = std::move(*step.error);
    }
    co_return HttpOutcome(std::move(error));
}

namespace {

HttpError failure(HttpErrorKind kind, const QString& message) {
    HttpError error;
    error.kind = kind;
    error.message = message;
    return error;
}

// The total time is left out on purpose: transfer() sets it before each hop from what remains.
TransferLimits limitsFor(const HttpClientOptions& options) {
    TransferLimits limits;
    limits.connectTimeoutMs = options.connectTimeoutMs;
    limits.sendTimeoutMs = options.sendTimeoutMs;
    limits.receiveTimeoutMs = options.receiveTimeoutMs;
    limits.maxBodyBytes = options.maxResponseBytes;
    limits.discardBody = options.discardBody;
    return limits;
}

// Where the next hop of a transfer goes and what it carries.
struct Hop {
    QUrl url;
    QByteArray method;
    HttpHeaders headers;
    // Turns false when a redirect changes the request into a GET, and stays false for the hops
    // after it.
    bool withBody = true;
    int redirectsLeft = 0;
    // Redirects followed so far. Above zero it proves that a server has answered, which
    // outcomeOf() uses for requestMayHaveReachedServer.
    int hops = 0;
};

// Empty: the redirect to next may be followed.
QString redirectRefusal(const Hop& hop, const QUrl& next, int maxRedirects) {
    // With a limit of 5, five redirects are followed and the sixth is refused; with 0 the first
    // one is.
    if (hop.redirectsLeft <= 0) {
        return QStringLiteral("Too many redirects (more than %1)").arg(maxRedirects);
    }
    if (!isWebUrl(next)) {
        return QStringLiteral("Redirect to an unsupported URL: ") + next.toString();
    }
    // Applies to the same host too, since the request would go on unencrypted. The step from http
    // to https is allowed.
    if (hop.url.scheme() == u"https" && next.scheme() != u"https") {
        return QStringLiteral("Redirect from https to http refused: ") + next.toString();
    }
    return {};
}

void followRedirect(Hop& hop, const QUrl& next, int status) {
    --hop.redirectsLeft;
    ++hop.hops;
    // Has to come before hop.url is overwritten below, because it compares the old address with
    // the new one.
    if (!isSameOrigin(hop.url, next)) {
        // Once removed they stay removed, also when a later hop
        // comes back to the first host.
        for (const QByteArray& name : originBoundHeaders()) {
            removeHeader(hop.headers, name);
        }
    }
    // These three statuses continue as a GET without a body, so a redirected POST is not sent
    // twice; HEAD stays HEAD. 307 and 308 keep the method and send the body again.
    if ((status == 301 || status == 302 || status == 303) && hop.method != "HEAD") {
        hop.method = "GET";
        hop.withBody = false;
        removeHeader(hop.headers, "Content-Type");
    }
    hop.url = next;
}

// The outcome of a hop that is not followed further: the answer, or why
// there is none.
HttpOutcome outcomeOf(QNetworkReply* reply, const HttpTransfer& watch, int status, int hops, bool revalidating) {
    // Comes before the status is looked at: the watcher ended this transfer itself, so a status
    // may be there while the body is incomplete.
    if (watch.forcedKind()) {
        HttpError error = failure(*watch.forcedKind(), watch.forcedMessage());
        error.requestMayHaveReachedServer = hops > 0 || watch.requestSent();
        error.malformedAnswer = watch.answerTooLarge();
        return error;
    }
    // A missing status attribute reads as 0, which means that no answer came and the reply's own
    // error has to explain why.
    if (status <= 0) {
        HttpError error = classify(reply, watch);
        // An earlier hop was answered: the request did reach a server.
        error.requestMayHaveReachedServer = error.requestMayHaveReachedServer || hops > 0;
        return error;
    }
    HttpResponse response;
    response.status = status;
    response.headers = reply->rawHeaderPairs();
    response.bytes = watch.body();
    response.url = reply->url();
    QString decodeError;
    // The body is decoded before the status is judged. An answer with status 500 and broken JSON
    // is therefore reported as malformed, without a response attached.
    std::optional<QVariant> data = decodeBody(response.header("Content-Type"), response.bytes, &decodeError);
    if (!data) {
        HttpError error = failure(HttpErrorKind::unknown, decodeError);
        error.malformedAnswer = true;
        return error;
    }
    response.data = std::move(*data);
    // A 304 is a success only for a request that asked whether its cached copy is still good; for
    // any other it is an answer without usable content.
    if ((status >= 200 && status < 300) || (status == 304 && revalidating)) {
        return response;
    }
    // Also reached by a redirect status without a Location header, as there is nowhere to go. The
    // response goes with the error, so that its message and status can still be read.
    HttpError error =
        failure(HttpErrorKind::badResponse, QStringLiteral("The server answered with status %1").arg(status));
    error.response = std::move(response);
    return error;
}

}  // namespace

QCoro::Task<HttpOutcome> HttpClient::transfer(HttpRequestPtr request) {
    // Returns before transferStarted is emitted, so listeners never see a start for a URL that
    // could not be sent.
    if (!isWebUrl(request->url)) {
        HttpError error =
            failure(HttpErrorKind::unknown, QStringLiteral("Invalid request URL: ") + request->url.toString());
        error.requestMayHaveReachedServer = false;
        co_return HttpOutcome(std::move(error));
    }

    const HttpSettings& settings = HttpSettings::instance();
    // The settings can change while the client lives, so their version is compared at the start of
    // each transfer and not only in the constructor.
    if (settings.version() != settingsVersion_) {
        // Pooled connections keep the TLS settings they were opened with.
        manager_->clearConnectionCache();
        settingsVersion_ = settings.version();
    }

    TransferLimits limits = limitsFor(options_);
    // Redirects are followed here rather than by the network manager, which
    // would hand the caller's headers, the bearer token included, to any
    // host a server names in its Location header.
    Hop hop{request->url, request->method, request->headers, true, options_.maxRedirects, 0};
    // The caller marks a cache check with this key in extra; it decides in outcomeOf() whether a
    // 304 counts as success.
    const bool revalidating = request->extra.contains(QStringLiteral("_cacheRevalidationKey"));
    const auto alive = guard_.token();
    // Both signals carry the URL first asked for, whatever redirects follow, so that a listener
    // can match a finish to its start.
    const QUrl firstUrl = request->url;
    const qint64 startedAt = Clock::instance().monotonicMs();
    Q_EMIT transferStarted(firstUrl);

    std::optional<HttpOutcome> result;
    while (!result) {
        // Zero or less means no overall limit. With 30000 ms in total and a first hop of 12000 ms,
        // the second hop may take 18000 ms, so a chain of redirects cannot stretch the time
        // allowed.
        if (options_.totalTimeoutMs > 0) {
            // Each hop gets what is left of the request's time.
            const qint64 left = options_.totalTimeoutMs - (Clock::instance().monotonicMs() - startedAt);
            if (left <= 0) {
                result.emplace(
                    failure(HttpErrorKind::receiveTimeout,
                            QStringLiteral("The request did not finish within %1 ms").arg(options_.totalTimeoutMs)));
                break;
            }
            limits.totalTimeoutMs = left;
        }
        // Each hop builds its request afresh from hop, so headers and body dropped by an earlier
        // redirect stay out.
        QNetworkReply* reply = startHop(*manager_, hop.url, hop.method, hop.headers,
                                        hop.withBody ? &request->body : nullptr, request->contentType);
        auto* watch = new HttpTransfer(reply, limits);
        co_await watch->wait();
        // Deletion waits for the event loop, and nothing below suspends before watch is last read,
        // so it can still be used in this round of the loop.
        watch->deleteLater();
        // Must come before the reply is touched: replies are children of their network manager,
        // which goes with the client. No transferFinished is emitted in this case, since the
        // sender is gone.
        if (!alive) {
            co_return HttpOutcome(failure(HttpErrorKind::cancel, QStringLiteral("The HTTP client was closed")));
        }
        reply->deleteLater();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        // A transfer the watcher ended itself is not followed, even if it had already received a
        // redirect status.
        if (!watch->forcedKind() && isRedirectStatus(status) && !location.isEmpty()) {
            const QUrl next = hop.url.resolved(QUrl::fromEncoded(location.trimmed()));
            const QString refusal = redirectRefusal(hop, next, options_.maxRedirects);
            if (!refusal.isEmpty()) {
                result.emplace(failure(HttpErrorKind::unknown, refusal));
                break;
            }
            followRedirect(hop, next, status);
            continue;
        }
        result.emplace(outcomeOf(reply, *watch, status, hop.hops, revalidating));
    }
    // Reached by each way out of the loop except the closed client, so a time-out or a refused
    // redirect is also reported as finished, with false.
    Q_EMIT transferFinished(firstUrl, result->ok());
    co_return std::move(*result);
}

}  // namespace qv
