#include "media/media_fetch.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include "core/base/clock.h"
#include "media/sender_url_policy.h"

namespace qv {
namespace {

constexpr qint64 kMediaReadAheadBytes = 256 * 1024;

HttpError mediaFetchError(HttpErrorKind kind, const QString& message,
                          std::optional<int> status = std::nullopt) {
    HttpError e;
    e.kind = kind;
    e.message = message;
    if (status) {
        HttpResponse r;
        r.status = *status;
        e.response = r;
    }
    return e;
}

}  // namespace

MediaFetcher::MediaFetcher(Limits limits, QObject* parent)
    : QObject(parent), limits_(limits), nam_(std::make_unique<QNetworkAccessManager>()) {
    // Each redirect target is checked like the first URL.
    nam_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

bool MediaFetcher::allowed(const QUrl& url) const {
    return limits_.allowUrl ? limits_.allowUrl(url) : SenderUrlPolicy::instance().allows(url);
}

MediaFetcher::~MediaFetcher() {
    Q_EMIT abortRequested();
}

void MediaFetcher::abortAll() {
    Q_EMIT abortRequested();
}

QCoro::Task<MediaFetchResult> MediaFetcher::fetchToFile(QString url, QString path,
                                                        Progress progress,
                                                        std::shared_ptr<bool> cancelled,
                                                        qint64 maxBytes) {
    MediaFetchResult result;
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !allowed(u)) {
        result.error = mediaFetchError(HttpErrorKind::unknown, QStringLiteral("URL not allowed"));
        co_return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.error = mediaFetchError(HttpErrorKind::unknown, file.errorString());
        co_return result;
    }
    QNetworkRequest request(u);
    request.setMaximumRedirectsAllowed(5);
    QPointer<QNetworkReply> reply = nam_->get(request);
    // The network thread reads no further ahead than this while the body
    // waits to be written: without a bound it buffers whatever the sender
    // pushes, past any cap, whenever this thread is busy.
    reply->setReadBufferSize(kMediaReadAheadBytes);
    std::optional<HttpError> forced;
    bool writeFailed = false;
    bool started = false;
    Timer timer;
    Timer deadline;
    const auto abortWith = [&](HttpErrorKind kind, const QString& why) {
        if (!forced) {
            forced = mediaFetchError(kind, why);
        }
        if (reply) {
            reply->abort();
        }
    };
    const auto armReceive = [&] {
        if (limits_.receiveTimeoutMs > 0) {
            timer = Clock::instance().singleShot(limits_.receiveTimeoutMs, [&] {
                abortWith(HttpErrorKind::receiveTimeout, QStringLiteral("receive timed out"));
            });
        }
    };
    if (limits_.connectTimeoutMs > 0) {
        timer = Clock::instance().singleShot(limits_.connectTimeoutMs, [&] {
            abortWith(HttpErrorKind::connectionTimeout, QStringLiteral("connect timed out"));
        });
    }
    if (limits_.deadlineMs > 0) {
        deadline = Clock::instance().singleShot(limits_.deadlineMs, [&] {
            abortWith(HttpErrorKind::receiveTimeout, QStringLiteral("transfer took too long"));
        });
    }
    const qint64 cap = maxBytes > 0 ? maxBytes : limits_.maxBytes;
    const auto overCap = [cap](qint64 bytes) { return cap > 0 && bytes > cap; };
    const auto capError = [&] {
        abortWith(HttpErrorKind::unknown, QStringLiteral("download larger than %1 bytes").arg(cap));
    };
    const QMetaObject::Connection redirectConn =
        connect(reply, &QNetworkReply::redirected, this, [&](const QUrl& target) {
            if (allowed(target)) {
                Q_EMIT reply->redirectAllowed();
            } else {
                abortWith(HttpErrorKind::unknown, QStringLiteral("redirect not allowed"));
            }
        });
    const QMetaObject::Connection abortConn =
        connect(this, &MediaFetcher::abortRequested, reply, [&] {
            abortWith(HttpErrorKind::cancel, QStringLiteral("cancelled"));
        });
    const QMetaObject::Connection readConn = connect(reply, &QNetworkReply::readyRead, this, [&] {
        if (cancelled && *cancelled) {
            abortWith(HttpErrorKind::cancel, QStringLiteral("cancelled"));
            return;
        }
        if (forced) {
            return;
        }
        const QByteArray chunk = reply->read(std::max<qint64>(reply->bytesAvailable(), 0));
        if (overCap(result.bytes + chunk.size())) {
            capError();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            abortWith(HttpErrorKind::unknown, file.errorString());
            return;
        }
        result.bytes += chunk.size();
        armReceive();
    });
    const QMetaObject::Connection metaConn =
        connect(reply, &QNetworkReply::metaDataChanged, this, [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && overCap(length.toLongLong())) {
                capError();
                return;
            }
            if (!started) {
                started = true;
                armReceive();
            }
        });
    const QMetaObject::Connection progressConn =
        connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 received, qint64 total) {
            if (cancelled && *cancelled) {
                abortWith(HttpErrorKind::cancel, QStringLiteral("cancelled"));
                return;
            }
            if (progress) {
                progress(received, total);
            }
        });
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    timer.cancel();
    deadline.cancel();
    disconnect(redirectConn);
    disconnect(abortConn);
    disconnect(readConn);
    disconnect(metaConn);
    disconnect(progressConn);
    if (reply && !forced && !writeFailed) {
        const QByteArray rest = reply->readAll();
        if (overCap(result.bytes + rest.size())) {
            forced = mediaFetchError(HttpErrorKind::unknown,
                                     QStringLiteral("download larger than %1 bytes").arg(cap));
        } else if (file.write(rest) != rest.size()) {
            forced = mediaFetchError(HttpErrorKind::unknown, file.errorString());
        }
        result.bytes += rest.size();
    }
    file.close();
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const QNetworkReply::NetworkError netError = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    const QString netMessage = reply ? reply->errorString() : QString();
    if (reply) {
        reply->deleteLater();
    }
    if (forced) {
        result.error = forced;
    } else if (status != 0 && (status < 200 || status > 299)) {
        result.error = mediaFetchError(HttpErrorKind::badResponse,
                                       QStringLiteral("status %1").arg(status), status);
    } else if (netError != QNetworkReply::NoError) {
        const bool connection = netError == QNetworkReply::ConnectionRefusedError ||
                                netError == QNetworkReply::RemoteHostClosedError ||
                                netError == QNetworkReply::HostNotFoundError ||
                                netError == QNetworkReply::NetworkSessionFailedError ||
                                netError == QNetworkReply::TemporaryNetworkFailureError;
        const bool tls = netError == QNetworkReply::SslHandshakeFailedError;
        result.error = mediaFetchError(tls ? HttpErrorKind::badCertificate
                                           : connection ? HttpErrorKind::connectionError
                                                        : HttpErrorKind::unknown,
                                       netMessage);
    } else {
        result.ok = true;
    }
    if (!result.ok) {
        QFile::remove(path);
    }
    co_return result;
}

}  // namespace qv
