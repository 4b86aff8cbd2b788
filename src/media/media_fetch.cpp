/*
 * Downloads a URL into a file, one request per hop: fetchToFile has targetFor check the current
 * URL, passes the result to fetchOnce in an Attempt, and goes round again while an attempt ends in
 * a redirect. fetchOnce starts the GET, arms the timers, connects the handlers and waits for the
 * reply to finish; settle then sorts the outcome into error, redirect or success. Timers and
 * handlers hold the Watch and the Attempt by reference, so they must be stopped before either goes
 * away. A time-out, a cancel or a refused chunk aborts the reply, which leads to the same end in
 * settle.
 */
#include "media/media_fetch.h"

#include <array>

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

// A response is attached only when a status is given, so a caller can tell an HTTP error status
// from a failure without an answer.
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

QNetworkRequest requestFor(const FetchTarget& target) {
    QNetworkRequest request(target.url);
    if (!target.hostHeader.isEmpty()) {
        // The checked address is dialled; the site is still named, for its
        // virtual host and its certificate.
        request.setRawHeader("Host", target.hostHeader);
        // The URL then carries the checked address, so the certificate is compared with this name
        // instead. HTTP/1.1 names the site in the Host line set above, whereas HTTP/2 has a
        // pseudo-header of its own for it.
        request.setPeerVerifyName(target.verifyName);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    return request;
}

// Reached only when nothing here forced the end: time-outs and cancels also finish with a network
// error, but settle reports their recorded reason first.
HttpError networkFailure(QNetworkReply::NetworkError netError, const QString& message) {
    const bool connection =
        netError == QNetworkReply::ConnectionRefusedError || netError == QNetworkReply::RemoteHostClosedError ||
        netError == QNetworkReply::HostNotFoundError || netError == QNetworkReply::NetworkSessionFailedError ||
        netError == QNetworkReply::TemporaryNetworkFailureError;
    const bool tls = netError == QNetworkReply::SslHandshakeFailedError;
    return mediaFetchError(tls          ? HttpErrorKind::badCertificate
                           : connection ? HttpErrorKind::connectionError
                                        : HttpErrorKind::unknown,
                           message);
}

}  // namespace

// One request of a fetch: what it sends and what it leaves behind.
struct MediaFetcher::Attempt {
    FetchTarget target;
    // Borrowed from the frame of fetchToFile, which opens, closes and, on failure, removes it.
    QFile* file = nullptr;
    Progress progress;
    std::shared_ptr<bool> cancelled;
    qint64 cap = 0;
    qint64 deadlineMs = 0;  // what is left of the whole transfer's time, 0: none
    MediaFetchResult result;
    // Set in place of an error or success when the answer is a redirect; result.ok then stays
    // false and fetchToFile decides whether to go on.
    std::optional<QUrl> redirect;
};

MediaFetcher::MediaFetcher(Limits limits, QObject* parent) : QObject(parent), limits_(limits), nam_() {
    // Redirects are followed here, each target checked and looked up like
    // the first URL.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Null means refused. With allowUrl set, the host fields stay empty, so requestFor sends the URL
// with its own host name; otherwise the policy supplies the target.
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

// Signalled while the members still exist, so running replies are aborted through their own
// handlers and their downloads end as cancelled.
MediaFetcher::~MediaFetcher() { Q_EMIT abortRequested(); }

void MediaFetcher::abortAll() { Q_EMIT abortRequested(); }

QCoro::Task<MediaFetchResult> MediaFetcher::fetchToFile(QString url, QString path, Progress progress,
                                                        std::shared_ptr<bool> cancelled, qint64 maxBytes) {
    // The fetcher may be destroyed while the target is being looked up; self shows that before any
    // member is used again.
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
        // Opened on the first hop only, and after the URL has passed: a refused or already
        // cancelled download leaves a file that stood at this path untouched.
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = mediaFetchError(HttpErrorKind::unknown, file.errorString());
            co_return result;  // nothing written, nothing to remove
        }
        // A redirect's own body was written to the file as well, so each hop starts again from an
        // empty file at position 0.
        file.resize(0);
        file.seek(0);
        Attempt attempt;
        attempt.target = std::move(*target);
        attempt.file = &file;
        attempt.progress = progress;
        attempt.cancelled = cancelled;
        attempt.cap = maxBytes > 0 ? maxBytes : limits_.maxBytes;
        // Each hop gets what the earlier ones left: of 60,000 ms with 59,000 used, 1,000 remain.
        // With 61,000 used the difference is -1,000 and becomes 1, because 0 would mean no
        // deadline at all.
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
        // hop starts at 0, so five redirects are followed: the sixth request has hop 5, and a
        // redirect from it gives 6 > 5 and fails.
        if (hop + 1 > kMaxRedirects) {
            result.error = mediaFetchError(HttpErrorKind::unknown, QStringLiteral("too many redirects"));
            break;
        }
        // A relative target such as /b/x.jpg takes its scheme and host from the URL that answered.
        // The result goes through targetFor again at the top of the loop.
        current = current.resolved(*attempt.redirect);
    }
    // An open file means this download has truncated it, so on failure what is left is its own
    // partial data and is removed.
    if (file.isOpen()) {
        file.close();
        if (!result.ok) {
            QFile::remove(path);
        }
    }
    co_return result;
}

// What the handlers of one reply share while it runs.
struct MediaFetcher::Watch {
    // Becomes null if the reply is destroyed first; settle then reports an unknown network error.
    QPointer<QNetworkReply> reply;
    std::optional<HttpError> forced;
    bool writeFailed = false;
    bool started = false;
    Timer timer;  // the connect time-out, then the receive time-out
    Timer deadline;

    // The first reason to stop is the one reported.
    void abortWith(HttpErrorKind kind, const QString& why) {
        // The reason has to be recorded before the abort: aborting emits finished, so settle may
        // run before abort() returns and must already find it.
        if (!forced) {
            forced = mediaFetchError(kind, why);
        }
        if (reply) {
            reply->abort();
        }
    }
};

// Both run from the start of the request. The connect bound shares its slot with the receive bound
// and gives way to it once the answer starts; the deadline keeps running beside them.
void MediaFetcher::armTimers(Watch& watch, const Attempt& attempt) {
    if (limits_.connectTimeoutMs > 0) {
        watch.timer = Clock::instance().singleShot(limits_.connectTimeoutMs, [&watch] {
            watch.abortWith(HttpErrorKind::connectionTimeout, QStringLiteral("connect timed out"));
        });
    }
    if (attempt.deadlineMs > 0) {
        watch.deadline = Clock::instance().singleShot(attempt.deadlineMs, [&watch] {
            watch.abortWith(HttpErrorKind::receiveTimeout, QStringLiteral("transfer took too long"));
        });
    }
}

// Starts the silence bound afresh. It is called when the headers arrive and after each chunk
// written, so a slow transfer goes on as long as no single gap reaches the limit.
void MediaFetcher::armReceive(Watch& watch) {
    if (limits_.receiveTimeoutMs > 0) {
        watch.timer = Clock::instance().singleShot(limits_.receiveTimeoutMs, [&watch] {
            watch.abortWith(HttpErrorKind::receiveTimeout, QStringLiteral("receive timed out"));
        });
    }
}

std::array<QMetaObject::Connection, 4> MediaFetcher::watchReply(Watch& watch, Attempt& attempt) {
    QNetworkReply* reply = watch.reply.data();
    const std::shared_ptr<bool> cancelled = attempt.cancelled;
    const qint64 cap = attempt.cap;
    const auto overCap = [cap](qint64 bytes) { return cap > 0 && bytes > cap; };
    const auto capError = [&watch, cap] {
        watch.abortWith(HttpErrorKind::unknown, QStringLiteral("download larger than %1 bytes").arg(cap));
    };
    std::array<QMetaObject::Connection, 4> connections;
    connections[0] = connect(this, &MediaFetcher::abortRequested, reply,
                             [&watch] { watch.abortWith(HttpErrorKind::cancel, QStringLiteral("cancelled")); });
    connections[1] =
        connect(reply, &QNetworkReply::readyRead, this, [this, &watch, &attempt, cancelled, overCap, capError] {
            if (cancelled && *cancelled) {
                watch.abortWith(HttpErrorKind::cancel, QStringLiteral("cancelled"));
                return;
            }
            // Bytes that still arrive after a stop are left alone, so neither the file nor the
            // count changes any more.
            if (watch.forced) {
                return;
            }
            // Taking all that is buffered makes room in the bounded read buffer, which lets the
            // network side read on.
            const QByteArray chunk = watch.reply->read(std::max<qint64>(watch.reply->bytesAvailable(), 0));
            // Checked before writing, so the file never passes the cap: with a cap of 1,000 and
            // 900 bytes written, a chunk of 100 is kept and one of 101 ends the download.
            if (overCap(attempt.result.bytes + chunk.size())) {
                capError();
                return;
            }
            if (attempt.file->write(chunk) != chunk.size()) {
                watch.writeFailed = true;
                watch.abortWith(HttpErrorKind::unknown, attempt.file->errorString());
                return;
            }
            attempt.result.bytes += chunk.size();
            armReceive(watch);
        });
    connections[2] = connect(reply, &QNetworkReply::metaDataChanged, this, [this, &watch, overCap, capError] {
        const QVariant length = watch.reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && overCap(length.toLongLong())) {
            capError();
            return;
        }
        // The signal can come more than once; only the first one switches from the connect bound
        // to the receive bound.
        if (!watch.started) {
            watch.started = true;
            armReceive(watch);
        }
    });
    connections[3] = connect(
        reply, &QNetworkReply::downloadProgress, this, [&watch, &attempt, cancelled](qint64 received, qint64 total) {
            if (cancelled && *cancelled) {
                watch.abortWith(HttpErrorKind::cancel, QStringLiteral("cancelled"));
                return;
            }
            if (attempt.progress) {
                // A body of unknown length ends with one report of its
                // length as the total: the server still sent no total.
                const bool sized = watch.reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                attempt.progress(received, sized ? total : -1);
            }
        });
    return connections;
}

void MediaFetcher::settle(Watch& watch, Attempt& attempt) {
    MediaFetchResult& result = attempt.result;
    QPointer<QNetworkReply>& reply = watch.reply;
    std::optional<HttpError>& forced = watch.forced;
    const qint64 cap = attempt.cap;
    // Bytes may still be buffered when the reply finishes, and the handlers are disconnected by
    // now, so the last part is read here under the same cap and write checks.
    if (reply && !forced && !watch.writeFailed) {
        const QByteArray rest = reply->readAll();
        if (cap > 0 && result.bytes + rest.size() > cap) {
            forced = mediaFetchError(HttpErrorKind::unknown, QStringLiteral("download larger than %1 bytes").arg(cap));
        } else if (attempt.file->write(rest) != rest.size()) {
            forced = mediaFetchError(HttpErrorKind::unknown, attempt.file->errorString());
        }
        result.bytes += rest.size();
    }
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const QUrl location = reply ? reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl() : QUrl();
    const QNetworkReply::NetworkError netError = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    const QString netMessage = reply ? reply->errorString() : QString();
    // The coroutine may have been resumed from inside the reply's finished signal, where deleting
    // it directly is not allowed.
    if (reply) {
        reply->deleteLater();
    }
    // The order matters. A forced stop also shows as a network error, so it goes first; a redirect
    // must be taken before the status test, which refuses anything outside 200 to 299; and Qt sets
    // a network error for statuses such as 404 too, so the status is tested before netError. A 304
    // without a location ends as a bad response.
    if (forced) {
        result.error = forced;
    } else if (status >= 300 && status <= 399 && location.isValid() && !location.isEmpty()) {
        attempt.redirect = location;
    } else if (status != 0 && (status < 200 || status > 299)) {
        result.error = mediaFetchError(HttpErrorKind::badResponse, QStringLiteral("status %1").arg(status), status);
    } else if (netError != QNetworkReply::NoError) {
        result.error = networkFailure(netError, netMessage);
    } else {
        result.ok = true;
    }
}

QCoro::Task<void> MediaFetcher::fetchOnce(Attempt& attempt) {
    Watch watch;
    watch.reply = nam_->get(requestFor(attempt.target));
    // The network thread reads no further ahead than this while the body
    // waits to be written: without a bound it buffers whatever the sender
    // pushes, past any cap, whenever this thread is busy.
    watch.reply->setReadBufferSize(kMediaReadAheadBytes);
    armTimers(watch, attempt);
    const std::array<QMetaObject::Connection, 4> connections = watchReply(watch, attempt);
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // never end.
    if (!watch.reply->isFinished()) {
        auto finished = qCoro(watch.reply.data(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    watch.timer.cancel();
    watch.deadline.cancel();
    // The handlers refer to watch and attempt, and settle now takes over the reply, so none of
    // them may run from here on.
    for (const QMetaObject::Connection& connection : connections) {
        disconnect(connection);
    }
    settle(watch, attempt);
}

}  // namespace qv
