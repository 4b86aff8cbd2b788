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

HttpError mediaFetchError(HttpErrorKind kind, const QString& message, std::optional<int> status = std::nullopt) {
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

constexpr int kMaxRedirects = 5;

}  // namespace

// One request of a fetch: what it sends and what it leaves behind.
struct MediaFetcher::Attempt {
    FetchTarget target;
    QFile* file = nullptr;
    Progress progress;
    std::shared_ptr<bool> cancelled;
    qint64 cap = 0;
    qint64 deadlineMs = 0;  // what is left of the whole transfer's time, 0: none
    MediaFetchResult result;
    std::optional<QUrl> redirect;
};

MediaFetcher::MediaFetcher(Limits limits, QObject* parent) : QObject(parent), limits_(limits), nam_() {
    // Redirects are followed here, each target checked and looked up like
    // the first URL.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<std::optional<FetchTarget>> MediaFetcher::targetFor(QUrl url) const {
    if (!url.isValid()) {
        co_return std::nullopt;
    }
    if (limits_.allowUrl) {
        co_return limits_.allowUrl(url) ? std::optional<FetchTarget>(FetchTarget{url, {}, {}}) : std::nullopt;
    }
    auto check = SenderUrlPolicy::instance().fetchTarget(url);
    std::optional<FetchTarget> target = co_await std::move(check);
    co_return target;
}

MediaFetcher::~MediaFetcher() { Q_EMIT abortRequested(); }

void MediaFetcher::abortAll() { Q_EMIT abortRequested(); }

QCoro::Task<MediaFetchResult> MediaFetcher::fetchToFile(QString url, QString path, Progress progress,
                                                        std::shared_ptr<bool> cancelled, qint64 maxBytes) {
    QPointer<MediaFetcher> self(this);
    const qint64 startedMs = Clock::instance().monotonicMs();
    QUrl current(url, QUrl::StrictMode);
    QFile file(path);
    MediaFetchResult result;
    for (int hop = 0;; ++hop) {
        auto check = targetFor(current);
        std::optional<FetchTarget> target = co_await std::move(check);
        if (!self || (cancelled && *cancelled)) {
            result.error = mediaFetchError(HttpErrorKind::cancel, QStringLiteral("cancelled"));
            break;
        }
        if (!target) {
            result.error = mediaFetchError(HttpErrorKind::unknown, hop == 0 ? QStringLiteral("URL not allowed")
                                                                            : QStringLiteral("redirect not allowed"));
            break;
        }
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = mediaFetchError(HttpErrorKind::unknown, file.errorString());
            co_return result;  // nothing written, nothing to remove
        }
        file.resize(0);
        file.seek(0);
        Attempt attempt;
        attempt.target = std::move(*target);
        attempt.file = &file;
        attempt.progress = progress;
        attempt.cancelled = cancelled;
        attempt.cap = maxBytes > 0 ? maxBytes : limits_.maxBytes;
        if (limits_.deadlineMs > 0) {
            attempt.deadlineMs =
                std::max<qint64>(1, limits_.deadlineMs - (Clock::instance().monotonicMs() - startedMs));
        }
        auto once = fetchOnce(attempt);
        co_await std::move(once);
        result = attempt.result;
        if (!attempt.redirect) {
            break;
        }
        if (hop + 1 > kMaxRedirects) {
            result.error = mediaFetchError(HttpErrorKind::unknown, QStringLiteral("too many redirects"));
            break;
        }
        current = current.resolved(*attempt.redirect);
    }
    if (file.isOpen()) {
        file.close();
        if (!result.ok) {
            QFile::remove(path);
        }
    }
    co_return result;
}

QCoro::Task<void> MediaFetcher::fetchOnce(Attempt& attempt) {
    MediaFetchResult& result = attempt.result;
    QFile& file = *attempt.file;
    const std::shared_ptr<bool> cancelled = attempt.cancelled;
    QNetworkRequest request(attempt.target.url);
    if (!attempt.target.hostHeader.isEmpty()) {
        // The checked address is dialled; the site is still named, for its
        // virtual host and its certificate.
        request.setRawHeader("Host", attempt.target.hostHeader);
        request.setPeerVerifyName(attempt.target.verifyName);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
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
    if (attempt.deadlineMs > 0) {
        deadline = Clock::instance().singleShot(attempt.deadlineMs, [&] {
            abortWith(HttpErrorKind::receiveTimeout, QStringLiteral("transfer took too long"));
        });
    }
    const qint64 cap = attempt.cap;
    const auto overCap = [cap](qint64 bytes) { return cap > 0 && bytes > cap; };
    const auto capError = [&] {
        abortWith(HttpErrorKind::unknown, QStringLiteral("download larger than %1 bytes").arg(cap));
    };
    const QMetaObject::Connection abortConn = connect(this, &MediaFetcher::abortRequested, reply, [&] {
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
    const QMetaObject::Connection metaConn = connect(reply, &QNetworkReply::metaDataChanged, this, [&] {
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
            if (attempt.progress) {
                // A body of unknown length ends with one report of its
                // length as the total: the server still sent no total.
                const bool sized = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                attempt.progress(received, sized ? total : -1);
            }
        });
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    timer.cancel();
    deadline.cancel();
    disconnect(abortConn);
    disconnect(readConn);
    disconnect(metaConn);
    disconnect(progressConn);
    if (reply && !forced && !writeFailed) {
        const QByteArray rest = reply->readAll();
        if (overCap(result.bytes + rest.size())) {
            forced = mediaFetchError(HttpErrorKind::unknown, QStringLiteral("download larger than %1 bytes").arg(cap));
        } else if (file.write(rest) != rest.size()) {
            forced = mediaFetchError(HttpErrorKind::unknown, file.errorString());
        }
        result.bytes += rest.size();
    }
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const QUrl location = reply ? reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl() : QUrl();
    const QNetworkReply::NetworkError netError = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    const QString netMessage = reply ? reply->errorString() : QString();
    if (reply) {
        reply->deleteLater();
    }
    if (forced) {
        result.error = forced;
    } else if (status >= 300 && status <= 399 && location.isValid() && !location.isEmpty()) {
        attempt.redirect = location;
    } else if (status != 0 && (status < 200 || status > 299)) {
        result.error = mediaFetchError(HttpErrorKind::badResponse, QStringLiteral("status %1").arg(status), status);
    } else if (netError != QNetworkReply::NoError) {
        const bool connection =
            netError == QNetworkReply::ConnectionRefusedError || netError == QNetworkReply::RemoteHostClosedError ||
            netError == QNetworkReply::HostNotFoundError || netError == QNetworkReply::NetworkSessionFailedError ||
            netError == QNetworkReply::TemporaryNetworkFailureError;
        const bool tls = netError == QNetworkReply::SslHandshakeFailedError;
        result.error = mediaFetchError(tls          ? HttpErrorKind::badCertificate
                                       : connection ? HttpErrorKind::connectionError
                                                    : HttpErrorKind::unknown,
                                       netMessage);
    } else {
        result.ok = true;
    }
}

}  // namespace qv
