#include <QTcpServer>
#include <QTcpSocket>

#include "core/net/api_result_map.h"
#include "core/net/error_text.h"
#include "net_fixture.h"

namespace qv::test {
namespace {

// A loopback HTTP server with one scripted way of answering: it reads the
// request head, writes the answer head it was given, then either stops
// (stall) or floods body bytes as fast as the client takes them, counting
// what it managed to write.
class RawServer : public QObject {
public:
    enum class Body { stall, flood };

    RawServer(QByteArray head, QByteArray firstBytes, Body body)
        : head_(std::move(head)), firstBytes_(std::move(firstBytes)), body_(body) {
        listening = server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket_ = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { readRequest(); });
                QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) { written += n, flood(); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/x").arg(server_.serverPort()); }

    bool listening = false;
    bool requestRead = false;
    bool closed = false;
    qint64 written = 0;

private:
    static constexpr qint64 kChunk = 64 * 1024;
    static constexpr qint64 kFloodBytes = 256LL * 1024 * 1024;

    void readRequest() {
        request_ += socket_->readAll();
        if (requestRead || !request_.contains("\r\n\r\n")) {
            return;
        }
        requestRead = true;
        socket_->write(head_ + firstBytes_);
        flood();
    }
    void flood() {
        if (body_ != Body::flood || !socket_ || !requestRead) {
            return;
        }
        // Only as much as the connection takes: what the client reads is
        // what the server could write.
        while (socket_->bytesToWrite() < 4 * kChunk && queued_ < kFloodBytes) {
            socket_->write(QByteArray(kChunk, 'x'));
            queued_ += kChunk;
        }
    }

    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QByteArray request_;
    QByteArray head_;
    QByteArray firstBytes_;
    Body body_;
    qint64 queued_ = 0;
};

const QByteArray kJsonHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

class HttpLimitsTest : public NetTest {};

// The bounds on phases restart with every byte; the whole request has its
// own, which nothing restarts.
TEST_F(HttpLimitsTest, TheWholeRequestHasADeadlineThatProgressDoesNotMove) {
    struct Case {
        const char* name;
        QByteArray answer;  // written at once, then nothing more
    };
    const Case cases[] = {
        {"no answer at all", ""},
        {"a head and part of the body", kJsonHead + "Content-Length: 1000\r\n\r\n{\"succ"},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        ScopedClock scoped(&clock);
        RawServer raw(c.answer, {}, RawServer::Body::stall);
        ASSERT_TRUE(raw.listening);
        HttpClientOptions options;
        options.connectTimeoutMs = 0;  // the deadline's timer is then the only one
        options.sendTimeoutMs = 0;
        options.receiveTimeoutMs = 0;
        options.totalTimeoutMs = 30'000;
        HttpClient client(options);
        auto pending = start(client.get(raw.url()));
        ASSERT_TRUE(waitUntil([&] { return raw.requestRead && clock.pendingTimers() == 1; })) << c.name;
        clock.advance(29'999);
        QCoreApplication::processEvents();
        EXPECT_FALSE(pending->done) << c.name;
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return pending->done; })) << c.name;
        ASSERT_FALSE(pending->value->ok()) << c.name;
        const HttpError& error = pending->value->error();
        EXPECT_EQ(error.kind, HttpErrorKind::receiveTimeout) << c.name;
        EXPECT_EQ(userFacingError(error), error_text::timeout) << c.name;
    }
}

// An answer over the limit ends the transfer as soon as that is known: from
// its announced length before any body is read, else when the bytes that
// arrived pass the limit. The server can then write no more than the
// connection's buffers hold.
TEST_F(HttpLimitsTest, ReadingStopsOnceAnAnswerIsKnownToBeTooLarge) {
    struct Case {
        const char* name;
        QByteArray head;
    };
    const Case cases[] = {
        {"announced length", kJsonHead + "Content-Length: 268435456\r\n\r\n"},
        {"no length", kJsonHead + "Connection: close\r\n\r\n"},
    };
    constexpr qint64 kLimit = 1024 * 1024;
    for (const Case& c : cases) {
        RawServer raw(c.head, {}, RawServer::Body::flood);
        ASSERT_TRUE(raw.listening);
        HttpClientOptions options;
        options.maxResponseBytes = kLimit;
        HttpClient client(options);
        const HttpOutcome outcome = runTask(client.get(raw.url()), 20000);
        ASSERT_FALSE(outcome.ok()) << c.name;
        EXPECT_TRUE(outcome.error().malformedAnswer) << c.name;
        EXPECT_EQ(userFacingError(outcome.error()), error_text::malformedAnswer) << c.name;
        ASSERT_TRUE(waitUntil([&] { return raw.closed; })) << c.name;
        EXPECT_LT(raw.written, 32 * kLimit) << c.name << ": the server wrote " << raw.written;
    }
}

// What users are shown for failures without a usable answer.
TEST_F(HttpLimitsTest, FailuresMapToTheInterfacesTexts) {
    struct Case {
        const char* name;
        HttpErrorKind kind;
        QString message;
        bool malformed;
        QString shown;
    };
    const Case cases[] = {
        {"refused", HttpErrorKind::connectionError, "Connection refused", false, error_text::network},
        {"connect time-out", HttpErrorKind::connectionTimeout, "The connection timed out", false, error_text::timeout},
        {"receive time-out", HttpErrorKind::receiveTimeout, "Waiting for the answer timed out after 10000 ms", false,
         error_text::timeout},
        {"bad json", HttpErrorKind::unknown, "The answer is not valid JSON: x at offset 3", true,
         error_text::malformedAnswer},
        {"account changed", HttpErrorKind::cancel,
         "Request cancelled because the account changed during authentication", false, error_text::network},
    };
    for (const Case& c : cases) {
        HttpError error;
        error.kind = c.kind;
        error.message = c.message;
        error.malformedAnswer = c.malformed;
        EXPECT_EQ(userFacingError(error), c.shown) << c.name;
        EXPECT_EQ(apiErrorResult(error).value("message").toString(), c.shown) << c.name;
    }
    // Texts from other layers: the users' language stays, internals go.
    EXPECT_EQ(userFacingErrorText(QStringLiteral("用户名或密码错误")), QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(userFacingErrorText(QStringLiteral("Socket operation timed out")), error_text::timeout);
    EXPECT_EQ(userFacingErrorText(QStringLiteral("token invalid or expired"), error_text::sessionExpired),
              error_text::sessionExpired);
}

}  // namespace
}  // namespace qv::test
