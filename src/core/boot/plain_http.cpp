/*
 * Sends one GET or POST on a network manager made for that call and returns the status and body.
 * Both functions hand their reply to finishBounded(), which puts the time bound around
 * awaitReply(); awaitReply() reads the answer and then disposes of the reply together with its
 * manager. At the bound the reply is aborted, which makes it finish.
 */
#include "core/boot/plain_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <stdexcept>

#include <qcoro/qcoronetworkreply.h>

#include "core/base/with_timeout.h"
#include "core/net/network_manager.h"
#include "core/sdk/chat_sdk.h"

namespace qv {
namespace {

// The manager made for the request is deleted with it, later, so that
// nothing is deleted inside the reply's own signal (abort emits finished).
void dispose(QNetworkReply* reply) {
    QNetworkAccessManager* manager = reply->manager();
    reply->deleteLater();
    if (manager) {
        manager->deleteLater();
    }
}

QCoro::Task<PlainHttpResponse> awaitReply(QNetworkReply* reply) {
    // The reply can be destroyed while this coroutine is suspended, so the guard is tested before
    // the reply is touched again.
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished()) {
        co_await reply;
    }
    if (!guard) {
        throw std::runtime_error("request dropped");
    }
    PlainHttpResponse response;
    // toInt() turns a missing attribute into 0, the mark for no HTTP answer.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    dispose(reply);
    // Only an error without an HTTP status throws. A 404 also sets the reply's error, but it comes
    // back as a response with status 404 and its body.
    if (response.status == 0 && error != QNetworkReply::NoError) {
        throw std::runtime_error(errorText.toStdString());
    }
    co_return response;
}

QCoro::Task<PlainHttpResponse> finishBounded(QNetworkReply* reply, qint64 boundMs) {
    QPointer<QNetworkReply> guard(reply);
    auto waiting = awaitReply(reply);
    auto bounded = withTimeout(std::move(waiting), boundMs);
    std::optional<PlainHttpResponse> response = co_await std::move(bounded);
    if (!response) {
        // The reply may already be gone when the bound is reached.
        if (guard) {
            guard->abort();
        }
        throw std::runtime_error("request timed out");
    }
    co_return std::move(*response);
}

}  // namespace

QCoro::Task<PlainHttpResponse> plainHttpGet(QUrl url, qint64 boundMs) {
    QNetworkAccessManager* manager = OwnedNetworkManager::make();
    QNetworkRequest request(url);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    auto task = finishBounded(reply, boundMs);
    co_return co_await std::move(task);
}

QCoro::Task<PlainHttpResponse> plainHttpPost(QUrl url, QByteArray body, HttpHeaders headers, qint64 boundMs) {
    QNetworkAccessManager* manager = OwnedNetworkManager::make();
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply* reply = manager->post(request, body);
    auto task = finishBounded(reply, boundMs);
    co_return co_await std::move(task);
}

QString CurrentPlainApiServer::baseUrl() { return currentApiBaseUrl(); }

QCoro::Task<PlainHttpResponse> CurrentPlainApiServer::get(QUrl url, qint64 boundMs) {
    return plainHttpGet(std::move(url), boundMs);
}

}  // namespace qv
