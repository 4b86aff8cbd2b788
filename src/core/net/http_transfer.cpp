#include "core/net/http_transfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace qv {
namespace {

// What the network stack may hold unread for one reply. Without a bound it
// reads a fast answer as quickly as it arrives, however large, before the
// size check below ever sees it.
constexpr qint64 kReadBufferBytes = 256 * 1024;

}  // namespace

HttpTransfer::HttpTransfer(QNetworkReply* reply, TransferLimits limits) : reply_(reply), limits_(limits) {
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::encrypted, this, [this] { leaveConnecting(); });
    connect(reply, &QNetworkReply::sslErrors, this, [this] { sslErrors_ = true; });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (sent > 0) {
            leaveConnecting();
        }
        if (sent > 0 && sent == total) {
            requestSent_ = true;
            enterReceiving();
        }
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        requestSent_ = true;
        enterReceiving();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // An answer head can only follow a request that was written.
        requestSent_ = true;
        enterReceiving();
        checkAnnouncedLength();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
    connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
    // A manager that is destroyed takes its replies without finishing them.
    connect(reply, &QObject::destroyed, this, [this] {
        if (!done_) {
            forcedKind_ = HttpErrorKind::cancel;
            forcedMessage_ = QStringLiteral("The HTTP client was closed");
            finish();
        }
    });
    arm(limits_.connectTimeoutMs, HttpErrorKind::connectionTimeout, QStringLiteral("The connection timed out"));
    if (limits_.totalTimeoutMs > 0) {
        const qint64 ms = limits_.totalTimeoutMs;
        deadline_ = Clock::instance().singleShot(ms, [this, ms] {
            // Not retried: the request may well have reached the server.
            fail(HttpErrorKind::receiveTimeout, QStringLiteral("The request did not finish within %1 ms").arg(ms));
        });
    }
}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::arm(qint64 ms, HttpErrorKind kind, const QString& what) {
    timer_.cancel();
    if (ms <= 0 || done_) {
        return;
    }
    const QString message = what + QStringLiteral(" after %1 ms").arg(ms);
    timer_ = Clock::instance().singleShot(ms, [this, kind, message] { fail(kind, message); });
}

void HttpTransfer::leaveConnecting() {
    if (phase_ != Phase::connecting || done_) {
        return;
    }
    phase_ = Phase::sending;
    arm(limits_.sendTimeoutMs, HttpErrorKind::sendTimeout, QStringLiteral("Sending the request timed out"));
}

void HttpTransfer::enterReceiving() {
    if (done_) {
        return;
    }
    phase_ = Phase::receiving;
    arm(limits_.receiveTimeoutMs, HttpErrorKind::receiveTimeout, QStringLiteral("Waiting for the answer timed out"));
}

void HttpTransfer::fail(HttpErrorKind kind, const QString& message) {
    if (done_ || forcedKind_) {
        return;
    }
    forcedKind_ = kind;
    forcedMessage_ = message;
    if (reply_) {
        reply_->abort();
    }
}

void HttpTransfer::checkAnnouncedLength() {
    // The answer to a HEAD announces the length of a body it never sends.
    if (!reply_ || done_ || forcedKind_ || reply_->operation() == QNetworkAccessManager::HeadOperation) {
        return;
    }
    const QVariant header = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (!header.isValid()) {
        return;
    }
    const qint64 announced = header.toLongLong();
    if (limits_.maxBodyBytes > 0 && announced > limits_.maxBodyBytes) {
        body_ = QByteArray();
        tooLarge_ = true;
        fail(HttpErrorKind::unknown, QStringLiteral("The answer is larger than %1 bytes (it announces %2)")
                                         .arg(limits_.maxBodyBytes)
                                         .arg(announced));
        return;
    }
    if (!limits_.discardBody && announced > body_.capacity()) {
        body_.reserve(announced);  // one allocation instead of doubling
    }
}

void HttpTransfer::readAvailable() {
    if (!reply_ || done_ || forcedKind_) {
        return;
    }
    const QByteArray chunk = reply_->readAll();
    received_ += chunk.size();
    if (limits_.maxBodyBytes > 0 && received_ > limits_.maxBodyBytes) {
        body_ = QByteArray();
        tooLarge_ = true;
        fail(HttpErrorKind::unknown, QStringLiteral("The answer is larger than %1 bytes").arg(limits_.maxBodyBytes));
        return;
    }
    if (!limits_.discardBody) {
        body_.append(chunk);
    }
    if (phase_ == Phase::receiving && !chunk.isEmpty()) {
        enterReceiving();  // the bound is on silence, not on the whole body
    }
}

void HttpTransfer::finish() {
    if (done_) {
        return;
    }
    if (!forcedKind_) {
        readAvailable();
    }
    done_ = true;
    timer_.cancel();
    deadline_.cancel();
    // Resume the waiting coroutine from the event loop: it may delete the
    // reply and its manager, which must not happen inside their signals.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto h = std::exchange(waiter_, nullptr)) {
                h.resume();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace qv
