#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <optional>

#include "core/base/clock.h"
#include "core/net/http_types.h"

class QNetworkReply;

namespace qv {

struct TransferLimits {
    qint64 connectTimeoutMs = 0;  // 0 or less: no bound
    qint64 sendTimeoutMs = 0;
    qint64 receiveTimeoutMs = 0;
    // The whole hop, however the phases go: a server that keeps each phase
    // alive with a trickle of bytes is still cut off. 0 or less: no bound.
    qint64 totalTimeoutMs = 0;
    qint64 maxBodyBytes = 0;   // 0: no limit
    bool discardBody = false;  // read the body and drop it (speed tests)
};

// Watches one QNetworkReply through its phases and bounds each on the
// process clock: connecting (until the connection carries the request),
// sending (until the whole request is written), receiving (the silence
// between answer bytes), and the hop as a whole. When a bound passes the
// reply is aborted and the kind of time-out is kept. The body is read in
// small pieces and the transfer stops as soon as it is known to be over the
// limit (from its announced length, or from what has arrived). Awaiting it resumes from the event loop, never
// from inside the reply's own signals, so the caller may drop the reply and
// its manager right away.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    HttpTransfer(QNetworkReply* reply, TransferLimits limits);
    ~HttpTransfer() override;

    bool isDone() const { return done_; }

    struct Awaiter {
        HttpTransfer* transfer;
        bool await_ready() const noexcept { return transfer->done_; }
        void await_suspend(std::coroutine_handle<> h) noexcept { transfer->waiter_ = h; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    // Known once done.
    const std::optional<HttpErrorKind>& forcedKind() const { return forcedKind_; }
    const QString& forcedMessage() const { return forcedMessage_; }
    const QByteArray& body() const { return body_; }
    bool requestSent() const { return requestSent_; }
    bool sslErrorsSeen() const { return sslErrors_; }
    bool answerTooLarge() const { return tooLarge_; }

private:
    enum class Phase { connecting, sending, receiving };

    void leaveConnecting();
    void enterReceiving();
    void arm(qint64 ms, HttpErrorKind kind, const QString& what);
    void fail(HttpErrorKind kind, const QString& message);
    void readAvailable();
    void checkAnnouncedLength();
    void finish();

    QPointer<QNetworkReply> reply_;
    TransferLimits limits_;
    Phase phase_ = Phase::connecting;
    Timer timer_;
    Timer deadline_;
    std::optional<HttpErrorKind> forcedKind_;
    QString forcedMessage_;
    QByteArray body_;
    qint64 received_ = 0;
    bool requestSent_ = false;
    bool sslErrors_ = false;
    bool tooLarge_ = false;
    bool done_ = false;
    std::coroutine_handle<> waiter_;
};

}  // namespace qv
