/*
 * Checks the HTTP client end to end: redirects, JSON and form bodies, file names in part headers,
 * memory use while a file is sent, and requests made while the token store fails. Most tests
 * script answers on a local server, run a request and then inspect what the server received for a
 * path. The memory test brings its own socket peer, since it needs one that keeps nothing, and is
 * left out under the address sanitizer. The last test starts a separate process, because it is
 * about the end of an application.
 */
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "net_fixture.h"

namespace qv::test {
namespace {

using server::ScriptedAnswer;

class HttpClientTest : public NetTest {
protected:
    void redirect(const QString& from, const QString& to) {
        ScriptedAnswer answer;
        answer.path = from;
        answer.status = 302;
        answer.headers = {{"Location", to.toUtf8()}};
        server().control().addScript(answer);
    }
};

TEST_F(HttpClientTest, RedirectsAreFollowedAtMostFiveTimes) {
    HttpClient client;
    // The hops lie outside /appserver, so the base is the bare origin; the tests that use
    // apiBaseUrl() get that prefix added to their paths.
    client.setBaseUrl(server().server().origin());
    // Scripts 0 -> 1 up to 5 -> 6; the line after the loop leads from 6 to the ping. The starting
    // number thus sets how many redirects are followed: 7 minus it.
    for (int i = 0; i < 6; ++i) {
        redirect(QStringLiteral("/hop/%1").arg(i), QStringLiteral("/hop/%1").arg(i + 1));
    }
    redirect(QStringLiteral("/hop/6"), QStringLiteral("/appserver/ping"));
    const HttpOutcome five = runTask(client.get(QStringLiteral("/hop/2")));  // 2 -> 3 -> 4 -> 5 -> 6 -> ping
    ASSERT_TRUE(five.ok()) << five.error().message.toStdString();
    EXPECT_EQ(five.response().data.toMap().value("message").toString(), QStringLiteral("pong"));
    EXPECT_TRUE(five.response().url.path().endsWith(QStringLiteral("/appserver/ping")));
    // One redirect more than from /hop/2, six in all, which is over the limit. It comes back as a
    // failed outcome, not as an exception.
    const HttpOutcome six = runTask(client.get(QStringLiteral("/hop/1")));
    EXPECT_FALSE(six.ok());
}

TEST_F(HttpClientTest, BodiesAreSentAsJsonOrFormData) {
    HttpClient client;
    client.setBaseUrl(server().server().apiBaseUrl());
    runTask(client.post(QStringLiteral("/api/auth/login"),
                        HttpBody::json(QVariantMap{{"username", "demo1"}, {"password", "demo1234"}})));
    auto received = server().control().receivedFor(QStringLiteral("/appserver/api/auth/login"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(QJsonDocument::fromJson(received[0].body).object().value("username").toString(), QStringLiteral("demo1"));

    HttpFormData form;
    form.addField(QStringLiteral("category"), QStringLiteral("debug_log"));
    form.addFile(QStringLiteral("file"), QStringLiteral("debug_log_1.tar.gz"), "application/gzip", "\x1f\x8b payload");
    runTask(client.post(QStringLiteral("/api/upload"), HttpBody::form(form)));
    received = server().control().receivedFor(QStringLiteral("/appserver/api/upload"));
    ASSERT_EQ(received.size(), 1);
    // The boundary is not fixed, so only the text before it is compared.
    EXPECT_TRUE(received[0].header("Content-Type").startsWith("multipart/form-data; boundary="));
    // The empty line ends the part's headers, so this also shows that the value follows them
    // directly.
    EXPECT_TRUE(received[0].body.contains("name=\"category\"\r\n\r\ndebug_log"));
    EXPECT_TRUE(received[0].body.contains("filename=\"debug_log_1.tar.gz\""));

    // A file part given by its path carries the file's bytes.
    QTemporaryDir dir;
    const QString archive = dir.filePath("debug_log_2.tar.gz");
    {
        // The inner scope closes the file, which puts the bytes on disk before the form reads
        // them.
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The space after \x8b is needed: a hex escape takes in every hex digit that follows, and
        // the "a" of "archive" is one.
        f.write("\x1f\x8b archive read from disk");
    }
    HttpFormData fromDisk;
    fromDisk.addFileFromPath(QStringLiteral("file"), QStringLiteral("debug_log_2.tar.gz"), "application/gzip", archive);
    runTask(client.post(QStringLiteral("/api/upload"), HttpBody::form(fromDisk)));
    received = server().control().receivedFor(QStringLiteral("/appserver/api/upload"));
    // The server keeps the earlier upload to the same path, so the new request is the second
    // entry.
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(received[1].body.contains("filename=\"debug_log_2.tar.gz\""));
    // The line break and dashes after the content begin the closing boundary, so the file's bytes
    // are neither cut short nor added to.
    EXPECT_TRUE(received[1].body.contains("\r\n\r\n\x1f\x8b archive read from disk\r\n--"));
}

TEST_F(HttpClientTest, AFileNameCannotEndItsHeaderOrAddOne) {
    HttpClient client;
    client.setBaseUrl(server().server().apiBaseUrl());
    HttpFormData form;
    // The quote would end the file name and the line break would start a new header. They are sent
    // as %22, %0D and %0A, while the semicolon, the equals sign and the spaces stay as they are.
    form.addFile(QStringLiteral("file"), QStringLiteral("a\"b; x=1\r\nX-Injected: 1.txt"), "text/plain", "bytes");
    runTask(client.post(QStringLiteral("/api/upload"), HttpBody::form(form)));
    const auto received = server().control().receivedFor(QStringLiteral("/appserver/api/upload"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].body.contains("filename=\"a%22b; x=1%0D%0AX-Injected: 1.txt\""))
        << received[0].body.toStdString();
    EXPECT_FALSE(received[0].body.contains("\r\nX-Injected"));
}

#include "core/base/sanitizers.h"

#if !defined(QV_ADDRESS_SANITIZER)
// The peak resident size since the last reset (VmHWM), in kB.
qint64 httpPeakResidentKb(const char* key) {
    // The key chooses the figure: "VmRSS:" gives the present size and "VmHWM:" the peak. The
    // result is -1 when the file cannot be opened or has no such line.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmHWM:   1234 kB" the key is cut off, the blanks are trimmed and the first word
        // gives 1234.
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A form whose file is given by path is read while it is sent: posting a
// 256 MB file to a peer that counts and drops the bytes leaves the peak
// resident size nearly where it was.
TEST(HttpFormStreamTest, AFileGivenByPathStreamsWithFlatMemory) {
    constexpr qint64 kSize = 256LL * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath("big.tar.gz");
    {
        QFile sparse(path);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Sets the length without writing data, so the test does not have to produce 256 MB
        // itself.
        ASSERT_TRUE(sparse.resize(kSize));
    }
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    qint64 bodyBytes = -1;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = peer.nextPendingConnection();
        // A request arrives in pieces over many readyRead signals, so this state has to outlive a
        // single call; the slot shares ownership of it. A negative remaining means that the header
        // is not complete yet.
        auto header = std::make_shared<QByteArray>();
        auto remaining = std::make_shared<qint64>(-1);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, header, remaining, &bodyBytes] {
            if (*remaining < 0) {
                header->append(socket->readAll());
                const qsizetype end = header->indexOf("\r\n\r\n");
                if (end < 0) return;
                // Header names may come in any case, hence the lower-case copy, whose positions
                // still fit the original. The 15 below is the length of "content-length:".
                const qsizetype at = header->toLower().indexOf("content-length:");
                *remaining = header->mid(at + 15, header->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // Kept before the subtraction below, which takes off the body bytes that came
                // along with the header. With the header's end found at 200 and 1204 bytes read,
                // 1000 of them are body.
                bodyBytes = *remaining;
                *remaining -= header->size() - end - 4;
            } else {
                *remaining -= socket->readAll().size();
            }
            // Also reached right after the header, in case the whole body came with it. The answer
            // waits for the last byte, so the client has sent the entire file by then.
            if (*remaining <= 0) {
                const QByteArray body = R"({"success":true,"data":{"url":"u"}})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            }
        });
    });
    HttpClient client;
    client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.serverPort()));
    HttpFormData form;
    form.addFileFromPath(QStringLiteral("file"), QStringLiteral("big.tar.gz"), "application/gzip", path);
    QFile clear("/proc/self/clear_refs");
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
    // On Linux, writing 5 here resets the peak to the present resident size; otherwise a higher
    // peak from earlier in the process would hide the growth.
    ASSERT_EQ(clear.write("5"), 1);
    clear.close();
    // Taken after the reset and before the request, so the difference covers the sending alone.
    // The peer runs in this process too, which is why it must not keep the body.
    const qint64 before = httpPeakResidentKb("VmRSS:");
    const HttpOutcome outcome = runTask(client.post(QStringLiteral("/api/upload"), HttpBody::form(form)), 120'000);
    const qint64 peak = httpPeakResidentKb("VmHWM:");
    ASSERT_TRUE(outcome.ok()) << outcome.error().message.toStdString();
    // The body holds the part headers and boundaries besides the file, so it must be larger than
    // the file.
    EXPECT_GT(bodyBytes, kSize);
    // The limit is 32 MB, an eighth of the file; holding the file in memory would add about 262144
    // kB.
    EXPECT_LT(peak - before, 32 * 1024) << "peak growth " << (peak - before) << " kB";
}
#endif

TEST_F(HttpClientTest, AStorageFailureFailsAuthenticatedRequestsOnly) {
    auto api = makeClient();
    // From here on the token cannot be read. The request fails before anything is sent, so the
    // server's list stays empty.
    platform().store->failAll = true;
    const QVariantMap refused =
        runTask(api->requestAsResultMap([&] { return api->http().get(QStringLiteral("/ping")); }));
    EXPECT_FALSE(refused.value("success").toBool());
    EXPECT_EQ(refused.value("message").toString(), QStringLiteral("网络错误"));
    EXPECT_TRUE(consoleHas(QStringLiteral("Reading the stored token failed: ")));
    EXPECT_TRUE(server().control().received().isEmpty());
    const QVariantMap open = runTask(api->requestAsResultMap([&] {
        // With skipAuth the request does not depend on the stored token and succeeds although the
        // store still fails.
        return api->http().get(QStringLiteral("/ping"), {}, {{"skipAuth", true}});
    }));
    EXPECT_TRUE(open.value("success").toBool());
}

// Followed hops change the method as browsers do: 301, 302 and 303 turn a
// POST into a GET without its body; 307 and 308 repeat it with the body.
TEST_F(HttpClientTest, RedirectsKeepTheMethodAndBodyOnlyFor307And308) {
    HttpClient client;
    client.setBaseUrl(server().server().origin());
    for (int status : {301, 302, 303, 307, 308}) {
        const QString from = QStringLiteral("/moved/%1").arg(status);
        const QString to = QStringLiteral("/landed/%1").arg(status);
        ScriptedAnswer hop;
        hop.method = "POST";
        hop.path = from;
        hop.status = status;
        hop.headers = {{"Location", to.toUtf8()}};
        server().control().addScript(hop);
        // The target answers both methods, so a wrong one still gets a good answer and shows in
        // the comparison below, not as a failed request.
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")}) {
            ScriptedAnswer landed;
            landed.method = method;
            landed.path = to;
            landed.headers = {{"Content-Type", "application/json"}};
            landed.body = R"({"landed":true})";
            server().control().addScript(landed);
        }
        // The body carries the status under "n", so finding "n" at the target tells whether the
        // body was repeated.
        const HttpOutcome outcome = runTask(client.post(from, HttpBody::json(QVariantMap{{"n", status}})));
        ASSERT_TRUE(outcome.ok()) << status << ": " << outcome.error().message.toStdString();
        const auto received = server().control().receivedFor(to);
        ASSERT_EQ(received.size(), 1) << status;
        const bool keeps = status == 307 || status == 308;
        EXPECT_EQ(received[0].method, keeps ? QByteArray("POST") : QByteArray("GET")) << status;
        EXPECT_EQ(received[0].body.contains("\"n\""), keeps) << status;
    }
}

}  // namespace
}  // namespace qv::test

// Requests still waiting when the process ends must not keep a network
// thread running through the exit: the process's exit destroys what such a
// thread still uses, and it crashed there now and then.
TEST(NetworkManagerLifetime, NoNetworkThreadOutlivesTheApplication) {
    // A process of its own is needed, since the threads are counted after its application object
    // is gone, which cannot be done inside the running test program.
    QProcess probe;
    probe.start(QStringLiteral(QV_NETWORK_EXIT_PROBE), {});
    // A probe that hangs fails here after 30 s and does not block the test run.
    ASSERT_TRUE(probe.waitForFinished(30'000));
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
              QStringLiteral("network threads after the application: 0"));
}
