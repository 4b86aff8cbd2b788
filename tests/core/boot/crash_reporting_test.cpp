/*
 * Tests crash reporting from the noise filter and DSN parsing up to the request that leaves the
 * process. The client tests share a fixture whose client puts its posts into a list and takes its
 * sampling number from a plain field, so a test can read each outgoing body and decide whether an
 * event is let through. A client sends nothing until start has run, and its option set-up callback
 * is where the DSN is given. The last test uses the client's default transport instead and a small
 * loopback server, to look at the bytes of one real request.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include "boot_fixture.h"
#include "core/boot/crash_reporting.h"
#include "core/boot/monitoring_client.h"
#include "core/boot/monitoring_config.h"
#include "core/boot/monitoring_dsn.h"
#include "core/logging/breadcrumb_sink.h"
#include "core/logging/im_logger.h"
#include "core/logging/log_ring_buffer.h"

namespace qv {
namespace {

// Thirty-two hex digits, a form the parser accepts; the refused list below contains an address
// that differs in having a shorter key.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Passing {} for a text leaves that optional without a value, so a case can fill just the text or
// the exception it is about.
CrashEvent eventWith(std::optional<QString> error, std::optional<QString> message, QList<CrashException> ex = {}) {
    CrashEvent e;
    e.errorText = std::move(error);
    e.message = std::move(message);
    e.exceptions = std::move(ex);
    return e;
}

TEST(CrashEventFilterTest, NoiseIsDroppedAndEverythingElseSent) {
    struct Case {
        const char* name;
        CrashEvent event;
        bool sent;
    };
    // Matching is case-sensitive, so "socketexception" is sent although "SocketException" is
    // dropped. An exception's type alone is enough for a match. Error text and message are
    // searched as one string: "Connection" and " reset" together read "Connection reset". Of the
    // status codes here, 503 is noise and 501 is not.
    const Case cases[] = {
        {"socket error", eventWith(QStringLiteral("SocketException: refused"), {}), false},
        {"server 503", eventWith({}, QStringLiteral("got status code of 503 from /api")), false},
        {"disposed", eventWith(QStringLiteral("Player has been disposed"), {}), false},
        {"node not ready", eventWith(QStringLiteral("节点未就绪"), {}), false},
        {"lower-case word only", eventWith(QStringLiteral("socketexception"), {}), true},
        {"exception type without value", eventWith({}, {}, {CrashException{QStringLiteral("HandshakeException"), {}}}),
         false},
        {"texts run together", eventWith(QStringLiteral("Connection"), QStringLiteral(" reset")), false},
        {"status 501 is real", eventWith(QStringLiteral("status code of 501"), {}), true},
        {"empty event", CrashEvent{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter returns an optional event; one without a value means that the event is to be
        // dropped.
        EXPECT_EQ(crashEventFilter(c.event).has_value(), c.sent);
    }
}

TEST(MonitoringDsnTest, ParsesTheServiceAddressAndRefusesUnsafeOrMalformedOnes) {
    // The blanks at both ends are trimmed. The last path segment is the project, and what stands
    // before it stays as a prefix: "/relay/42" gives project 42 and the endpoint path
    // "/relay/api/42/events". The port is carried over as well.
    const auto dsn =
        MonitoringDsn::parse(QStringLiteral(" https://") + kKey + QStringLiteral("@mon.example.com:8443/relay/42 "));
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(dsn.has_value());
    EXPECT_EQ(dsn->publicKey, kKey);
    EXPECT_EQ(dsn->projectId, QStringLiteral("42"));
    EXPECT_EQ(dsn->eventsEndpoint().toString(), QStringLiteral("https://mon.example.com:8443/relay/api/42/events"));

    // The entries differ from an accepted address in one respect each, for example the scheme, the
    // key's length, a project that is not a number, a second credential after the key, or no key
    // at all.
    const QString refused[] = {
        QStringLiteral("http://") + kKey + QStringLiteral("@mon.example.com/1"),  // plain http off loopback
        QStringLiteral("https://shortkey@mon.example.com/1"),
        QStringLiteral("https://") + kKey + QStringLiteral("@mon.example.com/project"),
        QStringLiteral("https://") + kKey + QStringLiteral(":secret@mon.example.com/1"),
        QStringLiteral("https://mon.example.com/1"),
        QStringLiteral("ftp://") + kKey + QStringLiteral("@mon.example.com/1"),
        QString(),
    };
    for (const QString& text : refused) {
        EXPECT_FALSE(MonitoringDsn::parse(text).has_value()) << text.toStdString();
    }
    // Plain http is accepted when the host is loopback. The delivery test at the end depends on
    // this, since its server speaks no TLS.
    EXPECT_TRUE(MonitoringDsn::parse(QStringLiteral("http://") + kKey + QStringLiteral("@127.0.0.1:9/1")).has_value());
}

class MonitoringClientTest : public test::BootFixture {
protected:
    // Both callables capture the fixture, so the client must not outlive it. The second one reads
    // the field at each call, so a test can change the draw after the client has been built.
    MonitoringClient client() {
        return MonitoringClient(
            [this](QUrl url, QByteArray body, HttpHeaders headers, qint64) -> QCoro::Task<PlainHttpResponse> {
                // A body that is not JSON would be stored as an empty object, so the checks on its
                // values fail instead of crashing.
                posts.append(Post{url, QJsonDocument::fromJson(body).object(), headers});
                return ok();
            },
            [this] { return random; });
    }
    // The post callable is an ordinary function that returns this task. A coroutine lambda would
    // find its captures through the lambda object, which may be gone by the time it resumes.
    static QCoro::Task<PlainHttpResponse> ok() { co_return PlainHttpResponse{200, {}}; }
    // Stands in for the application and ends at once, so that awaiting start does not hold up the
    // test.
    static QCoro::Task<void> noApp() { co_return; }
    void startWith(MonitoringClient& c, const QString& dsn) {
        test::runTask(c.start(
            [dsn](CrashReporterOptions& o) {
                // The shared set-up runs first, so that the test's DSN replaces whatever it may
                // have put there.
                configureCrashReporter(o);
                o.dsn = dsn;
            },
            noApp));
    }
    struct Post {
        QUrl url;
        QJsonObject body;
        HttpHeaders headers;
    };
    QList<Post> posts;
    // At 0.5 the events of these tests pass the sampling; a test sets 1.0 to have one dropped.
    double random = 0.5;
};

TEST_F(MonitoringClientTest, DoesNothingUntilStartedThenReportsWithScopeAndRedactedTexts) {
    MonitoringClient c = client();
    const QString dsn = QStringLiteral("https://") + kKey + QStringLiteral("@mon.example.com/9");
    // What arrives before start is thrown away, not queued: the trail is still empty after start,
    // and the first post is that of the later capture.
    c.addBreadcrumb(Breadcrumb{QStringLiteral("early"), QStringLiteral("IM_WS"), {}, Breadcrumb::Level::warning, {}});
    test::runTask(c.captureException(QStringLiteral("before start"), QString(), {}));
    EXPECT_TRUE(posts.isEmpty());

    startWith(c, dsn);
    EXPECT_EQ(c.options().environment, QStringLiteral("production"));
    // This rate does not apply to error events: with a draw of 0.5, far above 0.01, the capture
    // below is still posted.
    EXPECT_EQ(c.options().tracesSampleRate, std::optional<double>(0.01));
    EXPECT_FALSE(c.options().autoSessionTracking);
    EXPECT_TRUE(c.breadcrumbs().empty());

    c.configureScope([](CrashScope& s) { s.user = CrashUser{QStringLiteral("u1"), QStringLiteral("alice"), {}}; });
    c.addBreadcrumb(Breadcrumb{QStringLiteral("slow sync"), QStringLiteral("IM_SYNC"),
                               QVariantMap{{QStringLiteral("convId"), QStringLiteral("c9")}}, Breadcrumb::Level::error,
                               QDateTime::currentDateTimeUtc()});
    auto capture = c.captureException(QStringLiteral("send failed for 13912345678"), QStringLiteral("#0 send"),
                                      {{QStringLiteral("feature"), QStringLiteral("voice_play")}});
    test::runTask(std::move(capture));

    // Stops the test when nothing was posted, because indexing an empty list is not allowed.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].url.toString(), QStringLiteral("https://mon.example.com/api/9/events"));
    // The key travels in a header of its own; the endpoint address checked above no longer
    // contains it.
    EXPECT_TRUE(posts[0].headers.contains(std::pair<QByteArray, QByteArray>("X-Monitoring-Key", kKey.toUtf8())));
    const QJsonObject body = posts[0].body;
    // Redaction keeps the first three and the last four digits of the phone number, so 139 1234
    // 5678 becomes 139****5678.
    EXPECT_EQ(body.value(QStringLiteral("error")).toString(), QStringLiteral("send failed for 139****5678"));
    EXPECT_EQ(body.value(QStringLiteral("environment")).toString(), QStringLiteral("production"));
    EXPECT_EQ(body.value(QStringLiteral("tags")).toObject().value(QStringLiteral("feature")).toString(),
              QStringLiteral("voice_play"));
    EXPECT_EQ(body.value(QStringLiteral("user")).toObject().value(QStringLiteral("username")).toString(),
              QStringLiteral("alice"));
    const QJsonArray crumbs = body.value(QStringLiteral("breadcrumbs")).toArray();
    // Exactly one crumb: the early one from before start must not turn up here.
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].toObject().value(QStringLiteral("level")).toString(), QStringLiteral("error"));
    EXPECT_EQ(crumbs[0].toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("convId")).toString(),
              QStringLiteral("c9"));

    // The filter and the sample rate drop events before they leave.
    auto noise = c.captureException(QStringLiteral("Failed host lookup: api"), QString(), {});
    test::runTask(std::move(noise));
    // Raised only now, so the noise event above met the usual draw of 0.5 and the next one differs
    // by its draw. The count of 1 below covers both captures.
    random = 1.0;
    auto unsampled = c.captureException(QStringLiteral("real error"), QString(), {});
    test::runTask(std::move(unsampled));
    EXPECT_EQ(posts.size(), 1);
}

TEST_F(MonitoringClientTest, WarnAndErrorRecordsReachTheTrailRedactedAndTheTrailIsBounded) {
    MonitoringClient c = client();
    startWith(c, QStringLiteral("https://") + kKey + QStringLiteral("@mon.example.com/9"));
    LogRingBuffer ring;
    // The ring and the client are declared before the logger and therefore outlive it, which
    // matters because the logger is given the ring's address.
    ImLogger logger(ImLogger::Parts{&ring, std::make_shared<CrashReporterBreadcrumbs>(c), nullptr});
    // Same fields as the warning that follows, but at info level; the trail size of 1 shows that
    // this record was left out.
    logger.info(QStringLiteral("IM_AUTH"), QStringLiteral("login"),
                {{QStringLiteral("phone"), QStringLiteral("13912345678")}});
    logger.warn(QStringLiteral("IM_AUTH"), QStringLiteral("login slow"),
                {{QStringLiteral("phone"), QStringLiteral("13912345678")}});
    ASSERT_EQ(c.breadcrumbs().size(), 1u);
    EXPECT_EQ(c.breadcrumbs().front().data->value(QStringLiteral("phone")).toString(), QStringLiteral("139****5678"));
    // With the warning above, 151 records are offered. The trail stops at 100 and has the newest,
    // "149", at its back, so a full trail gives up earlier entries rather than refusing new ones.
    for (int i = 0; i < 150; ++i) {
        logger.error(QStringLiteral("IM_DB"), QString::number(i));
    }
    EXPECT_EQ(c.breadcrumbs().size(), 100u);
    EXPECT_EQ(c.breadcrumbs().back().message, QStringLiteral("149"));
}

TEST_F(MonitoringClientTest, UserScopeFollowsLoginAndLogout) {
    MonitoringClient c = client();
    // The static CrashReporting functions reach a client through this process-wide pointer, so it
    // has to be set before they are called.
    CrashReporterClient::setInstance(&c);
    startWith(c, QStringLiteral("https://") + kKey + QStringLiteral("@mon.example.com/9"));
    CrashReporting::setUser(QStringLiteral("u7"), QStringLiteral("bob"), std::nullopt);
    EXPECT_EQ(c.scope().user, std::optional<CrashUser>(CrashUser{QStringLiteral("u7"), QStringLiteral("bob"), {}}));
    CrashReporting::clearUser();
    EXPECT_FALSE(c.scope().user.has_value());
    // The client is a local variable; without this the pointer would dangle once the test returns.
    CrashReporterClient::setInstance(nullptr);
}

TEST_F(MonitoringClientTest, UncaughtErrorsAreReportedAndPassedOn) {
    MonitoringClient c = client();
    QStringList earlier;
    // Installed before start, because the client takes over uncaught errors when it starts and has
    // to pass them on to the handler it finds there.
    setUncaughtErrorHandler([&](const QString& e, const QString&) {
        earlier.append(e);
        return true;
    });
    startWith(c, QStringLiteral("https://") + kKey + QStringLiteral("@mon.example.com/9"));
    EXPECT_TRUE(reportUncaughtError(QStringLiteral("std::bad_alloc"), QStringLiteral("#0 f")));
    // reportUncaughtError returns without handing back a task to await, so the test waits up to 2
    // s for the post to appear.
    test::waitUntil([&] { return !posts.isEmpty(); }, 2000);
    ASSERT_EQ(posts.size(), 1);
    // This tag tells a report of an uncaught error from one that the program captured itself.
    EXPECT_EQ(posts[0].body.value(QStringLiteral("tags")).toObject().value(QStringLiteral("handled")).toString(),
              QStringLiteral("no"));
    EXPECT_EQ(earlier, QStringList{QStringLiteral("std::bad_alloc")});
}

// A one-request HTTP server on loopback that keeps what it was sent.
class OneShotServer : public QObject {
public:
    OneShotServer() {
        // Port 0 lets the system pick a free port; the test reads it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in several pieces, so the bytes are collected and the whole
                // buffer is examined again at each readyRead.
                request += socket->readAll();
                const qsizetype headerEnd = request.indexOf("\r\n\r\n");
                if (headerEnd < 0) {
                    return;
                }
                const qsizetype lengthAt = request.toLower().indexOf("content-length:");
                // "content-length:" is 15 characters long, so the value starts at lengthAt + 15
                // and runs to the end of that line: "Content-Length: 27" yields " 27", trimmed to
                // 27. Lower-casing a copy makes the search independent of case without moving any
                // offset. Without the header the body counts as empty.
                const int length = lengthAt < 0
                                       ? 0
                                       : request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15)
                                             .trimmed()
                                             .toInt();
                // The 4 is the blank line "\r\n\r\n" that ends the headers. With headerEnd at 200
                // and a length of 50, the request is complete at 254 bytes.
                if (request.size() < headerEnd + 4 + length) {
                    return;
                }
                socket->write("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Qt sends the bytes still waiting to be written before it closes the connection,
                // so the answer is not cut off.
                socket->disconnectFromHost();
                done = true;
            });
        });
    }
    QTcpServer server;
    QByteArray request;
    bool done = false;
};

TEST_F(MonitoringClientTest, DeliversEventsAsJsonToTheLoopbackEndpoint) {
    // Declared first and so destroyed last, after the client and the server that run under it.
    ScopedClock realClock(nullptr);  // real network, real time
    OneShotServer server;
    MonitoringClient c;  // the real transport
    startWith(c, QStringLiteral("http://") + kKey + QStringLiteral("@127.0.0.1:") +
                     QString::number(server.server.serverPort()) + QStringLiteral("/5"));
    auto capture = c.captureException(QStringLiteral("delivered"), QStringLiteral("#0 main"), {});
    test::runTask(std::move(capture), 10000);
    ASSERT_TRUE(server.done);
    EXPECT_TRUE(server.request.startsWith("POST /api/5/events HTTP/1.1")) << server.request.left(60).toStdString();
    EXPECT_TRUE(server.request.contains("X-Monitoring-Key: " + kKey.toUtf8()));
    // The body begins 4 bytes after the start of the blank line; the server answered only once all
    // of it had arrived.
    const QJsonObject body =
        QJsonDocument::fromJson(server.request.mid(server.request.indexOf("\r\n\r\n") + 4)).object();
    EXPECT_EQ(body.value(QStringLiteral("error")).toString(), QStringLiteral("delivered"));
    EXPECT_FALSE(debug.contains(QStringLiteral("[Monitoring] report")));
}

}  // namespace
}  // namespace qv
