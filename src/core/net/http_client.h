#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "core/net/http_interceptor.h"
#include "core/net/http_types.h"
#include "core/net/network_manager.h"

class QNetworkAccessManager;

namespace qv {

struct HttpClientOptions {
    QString baseUrl;
    qint64 connectTimeoutMs = 10'000;
    qint64 sendTimeoutMs = 30'000;
    qint64 receiveTimeoutMs = 10'000;
    // The whole request, redirects included: the three bounds above each
    // restart with progress, so a server that trickles its answer would
    // otherwise hold the caller for as long as it likes. 0 or less: none.
    qint64 totalTimeoutMs = 30'000;
    int maxRedirects = 5;
    // Answers above this size fail instead of filling memory.
    qint64 maxResponseBytes = 32 * 1024 * 1024;
    // Read answers to the end and drop them (speed tests).
    bool discardBody = false;
};

// An HTTP client with a base URL, transfer time-outs and a chain of
// interceptors. Answers are HttpOutcome values; it never throws. Bodies
// with a JSON content type are decoded into maps and lists, others arrive
// as text; statuses 200-299 succeed, every other status is a failure that
// carries the answer. Redirects are followed, at most maxRedirects, never
// from https to http; a hop to another origin (scheme, host and port) goes
// without the originBoundHeaders, and so does every hop after it.
// TLS uses the process-wide HttpSettings.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options = {}, QObject* parent = nullptr);
    ~HttpClient() override;

    // Requests of every client that have been sent and not yet answered
    // (retries included): lets a test wait for work that outlived its caller.
    static int requestsInFlight();

    const HttpClientOptions& options() const { return options_; }
    HttpClientOptions& options() { return options_; }

    // Throws std::invalid_argument for a non-empty URL without a host; the
    // empty URL is accepted (then only absolute paths can be sent).
    void setBaseUrl(const QString& url);
    QString baseUrl() const { return options_.baseUrl; }

    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    int interceptorCount() const { return static_cast<int>(interceptors_.size()); }

    // Runs the request through the whole chain. Sending the same request
    // object again (a retry) keeps its extra map.
    QCoro::Task<HttpOutcome> send(HttpRequestPtr request);

    QCoro::Task<HttpOutcome> get(QString path, QVariantMap query = {}, QVariantMap extra = {});
    QCoro::Task<HttpOutcome> post(QString path, HttpBody body = {}, QVariantMap extra = {});
    QCoro::Task<HttpOutcome> put(QString path, HttpBody body = {}, QVariantMap extra = {});
    QCoro::Task<HttpOutcome> del(QString path, HttpBody body = {}, QVariantMap extra = {});

    // Base URL, path and query joined.
    QUrl resolveUrl(const HttpRequest& request) const;

Q_SIGNALS:
    // Each attempt that goes on the wire, and its end.
    void transferStarted(const QUrl& url);
    void transferFinished(const QUrl& url, bool ok);

private:
    QCoro::Task<HttpOutcome> transfer(HttpRequestPtr request);

    HttpClientOptions options_;
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
    OwnedNetworkManager manager_;
    quint64 settingsVersion_ = 0;
    LifeGuard guard_;
};

// Headers that name the account or the device: they go only to the origin
// the request was made for, never along a redirect to another one.
const QList<QByteArray>& originBoundHeaders();
// Same scheme, host and port (the scheme's default port when none is given).
bool isSameOrigin(const QUrl& a, const QUrl& b);

// Decodes an answer body: JSON content types into maps, lists or scalars,
// everything else into text. Fails (nullopt, *error set) for a JSON
// content type whose body does not parse.
std::optional<QVariant> decodeBody(const QByteArray& contentType, const QByteArray& bytes, QString* error);

}  // namespace qv
