/*
 * Uploads a file or a byte array with a single HTTP PUT and reports the outcome as an optional
 * error that is empty on success. Both entry points refuse a disallowed URL or an already
 * cancelled token, build the request and pass the reply to awaitPut, which waits on an
 * HttpTransfer and turns the end state into the result. The reply is held in a QPointer because it
 * may be deleted while the coroutine is suspended. After the wait the code works on locals and
 * parameters only, not on the client's members.
 */
#include "media/object_put.h"

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "core/net/http_settings.h"
#include "core/net/http_transfer.h"
#include "core/net/transport_security.h"

namespace qv {
namespace {

HttpError putError(HttpErrorKind kind, const QString& message) {
    HttpError e;
    e.kind = kind;
    e.message = message;
    return e;
}

// The first cause that applies wins: a kind forced by the transfer, then a status from the server,
// then Qt's network error. A 403 becomes badResponse with status, headers and URL, although Qt
// sets an error code for it too.
HttpError classifyPut(QNetworkReply* reply, const HttpTransfer& transfer) {
    if (transfer.forcedKind()) {
        return putError(*transfer.forcedKind(), transfer.forcedMessage());
    }
    // Without an answer the attribute is an invalid QVariant and toInt() gives 0, so 0 means that
    // no status was received.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0) {
        HttpError e =
            putError(HttpErrorKind::badResponse, QStringLiteral("The server answered with status %1").arg(status));
        HttpResponse response;
        response.status = status;
        response.headers = reply->rawHeaderPairs();
        response.url = reply->url();
        e.response = std::move(response);
        return e;
    }
    HttpError e = putError(HttpErrorKind::unknown, reply->errorString());
    // Set on this path only: no status came back, so whether the request went out is the one hint
    // that the server may have acted on it.
    e.requestMayHaveReachedServer = transfer.requestSent();
    switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::RemoteHostClosedError:
            e.kind = HttpErrorKind::connectionError;
            break;
        case QNetworkReply::TimeoutError:
            // The same Qt timeout is split by progress: before the request was sent it counts as
            // connecting, afterwards as waiting for the answer.
            e.kind = transfer.requestSent() ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
            break;
        case QNetworkReply::SslHandshakeFailedError:
            // A failed handshake is a certificate problem only if SSL errors were seen; otherwise
            // it is treated like a lost connection.
            e.kind = transfer.sslErrorsSeen() ? HttpErrorKind::badCertificate : HttpErrorKind::connectionError;
            break;
        // abort() ends a reply with this error, so a stop through the token arrives here unless a
        // kind was forced or a status had already come in.
        case QNetworkReply::OperationCanceledError:
            e.kind = HttpErrorKind::cancel;
            break;
        default:
            break;
    }
    return e;
}

// Storage answers a PUT with a short status document at most.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

}  // namespace

bool isCancelError(const HttpError& error) { return error.kind == HttpErrorKind::cancel; }

ObjectPutClient::ObjectPutClient(Limits limits, QObject* parent) : QObject(parent), limits_(limits), nam_() {
    // Redirects are not followed: a 307 comes back as it is, falls outside 200..299 and ends as
    // badResponse.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ObjectPutClient::~ObjectPutClient() = default;

QCoro::Task<std::optional<HttpError>> ObjectPutClient::putFile(QString url, QByteArray contentType, QString path,
                                                               qint64 size, Progress progress,
                                                               UploadCancelTokenPtr token) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !isAllowedTransportUrl(u)) {
        co_return putError(HttpErrorKind::unknown, QStringLiteral("URL not allowed"));
    }
    if (token && token->isCancelled()) {
        co_return putError(HttpErrorKind::cancel, QStringLiteral("cancelled"));
    }
    // Qt reads from this device during the upload, so it must stay open until the reply has
    // finished; the coroutine frame owns it across the wait.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        co_return putError(HttpErrorKind::unknown, file->errorString());
    }
    QNetworkRequest request(u);
    HttpSettings::instance().applyTo(request);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // size has to be the file's exact length, as it is announced to the server and not compared
    // with the file here.
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    // The network stack reads the device as it sends: the file stays on disk.
    QPointer<QNetworkReply> reply = nam_->put(request, file.get());
    auto waiting = awaitPut(reply, std::move(progress), std::move(token));
    std::optional<HttpError> result = co_await std::move(waiting);
    file->close();
    co_return result;
}

QCoro::Task<std::optional<HttpError>> ObjectPutClient::putBytes(QString url, QByteArray contentType, QByteArray bytes,
                                                                UploadCancelTokenPtr token) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !isAllowedTransportUrl(u)) {
        co_return putError(HttpErrorKind::unknown, QStringLiteral("URL not allowed"));
    }
    if (token && token->isCancelled()) {
        co_return putError(HttpErrorKind::cancel, QStringLiteral("cancelled"));
    }
    QNetworkRequest request(u);
    HttpSettings::instance().applyTo(request);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    QPointer<QNetworkReply> reply = nam_->put(request, bytes);
    auto waiting = awaitPut(reply, {}, std::move(token));
    std::optional<HttpError> result = co_await std::move(waiting);
    co_return result;
}

QCoro::Task<std::optional<HttpError>> ObjectPutClient::awaitPut(QPointer<QNetworkReply> reply, Progress progress,
                                                                UploadCancelTokenPtr token) {
    auto* watch = new HttpTransfer(
        reply, {limits_.connectTimeoutMs, limits_.sendTimeoutMs, limits_.receiveTimeoutMs, 0, kMaxAnswerBytes, false});
    if (progress) {
        // With watch as the context object the connection ends when watch is deleted, so progress
        // is not called after that.
        connect(reply, &QNetworkReply::uploadProgress, watch,
                [progress](qint64 sent, qint64 total) { progress(sent, total); });
    }
    if (token) {
        // The lambda keeps its own QPointer, which turns null when the reply is deleted; a late
        // stop then does nothing.
        token->setStop([reply] {
            if (reply) {
                reply->abort();
            }
        });
    }
    co_await watch->wait();
    if (token) {
        token->clearStop();
    }
    std::optional<HttpError> result;
    if (!reply) {
        result = putError(HttpErrorKind::cancel, QStringLiteral("The upload was closed"));
    } else {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Each test catches what the others can miss: a 307, for example, has no Qt error and no
        // forced kind, yet nothing was stored.
        if (watch->forcedKind() || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            result = classifyPut(reply, *watch);
        }
        // Deletion waits for the event loop, because the coroutine may have been resumed from
        // inside one of the reply's own signals.
        reply->deleteLater();
    }
    watch->deleteLater();
    co_return result;
}

}  // namespace qv
