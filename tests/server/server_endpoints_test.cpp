/*
 * Runs a real server in each test and talks to it over the network, checking status codes and JSON
 * answers as a client would see them. Each test starts a ServerFixture of its own, so changed
 * settings do not reach the next test. Addresses come from s.url(), which starts at the server
 * root, or s.api(), which starts at the API base. plainRequest returns status 0 when no HTTP
 * answer arrived.
 */
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include "server/support/server_fixture.h"
#include "support/test_support.h"

using qv::test::PlainReply;
using qv::test::plainRequest;
using qv::test::ServerFixture;

TEST(ServerEndpoints, NodeListOnEveryCandidatePathNamesTheServerItself) {
    ServerFixture s;
    // The query string must not take part in path matching, so each path is asked with one.
    for (const char* path : {"/config/cdn.json", "/oss/config/cdn.json", "/cdn/quorvane/cdn.json"}) {
        const PlainReply reply = plainRequest("GET", s.url(QLatin1String(path)) + QStringLiteral("?t=1"));
        ASSERT_EQ(reply.status, 200) << path;
        const QJsonArray nodes = reply.json().value("nodes").toArray();
        // first() needs a non-empty array, so a wrong size has to end the test here.
        ASSERT_EQ(nodes.size(), 1);
        const QJsonObject node = nodes.first().toObject();
        EXPECT_EQ(node.value("appServerUrl").toString(), s.server().apiBaseUrl());
        // Until a real-time origin is set, the websocket address lies on the server's own origin.
        EXPECT_EQ(node.value("websocketUrl").toString(), s.url(QStringLiteral("/websocket")));
        EXPECT_EQ(node.value("speedTestUrl").toString(), s.api(QStringLiteral("/ping")));
        EXPECT_EQ(reply.json().value("oss_url").toString(), s.url(QStringLiteral("/oss")));
    }

    // With the real-time side on its own port, the node names that port.
    s.server().setRealtimeOrigin(QStringLiteral("http://127.0.0.1:1234"));
    const QJsonObject node = plainRequest("GET", s.url(QStringLiteral("/config/cdn.json")))
                                 .json()
                                 .value("nodes")
                                 .toArray()
                                 .first()
                                 .toObject();
    // The new origin shows up without a restart, and it keeps its http scheme with the path put
    // after it.
    EXPECT_EQ(node.value("websocketUrl").toString(), QStringLiteral("http://127.0.0.1:1234/websocket"));
}

TEST(ServerEndpoints, PublicConfigurationAndProbes) {
    ServerFixture s;
    PlainReply reply = plainRequest("GET", s.api(QStringLiteral("/api/client/config/monitoring")));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json().value("data").toObject().value("dsn").isString());

    reply = plainRequest("GET", s.api(QStringLiteral("/api/client/config/register")));
    ASSERT_EQ(reply.status, 200);
    const QJsonObject data = reply.json().value("data").toObject();
    EXPECT_TRUE(data.value("inviteCodeVisible").toBool());
    // The default of true makes a missing field fail, so this passes only when the server sends an
    // explicit false.
    EXPECT_FALSE(data.value("inviteCodeRequired").toBool(true));

    EXPECT_EQ(plainRequest("GET", s.api(QStringLiteral("/ping"))).status, 200);
    EXPECT_EQ(plainRequest("GET", s.url(QStringLiteral("/speedtest/node-a"))).status, 200);
    EXPECT_EQ(plainRequest("GET", s.api(QStringLiteral("/api/nothing"))).status, 404);
    // A known path asked with the wrong method gives 405, while the unknown path above gives 404.
    EXPECT_EQ(plainRequest("GET", s.api(QStringLiteral("/api/auth/login"))).status, 405);
}

TEST(ServerEndpoints, MalformedRequestsGet400AndTheServerKeepsRunning) {
    ServerFixture s;
    // Some bodies are not JSON; others are valid JSON with the wrong root or field type, which a
    // parse check alone would let through.
    const QByteArray hostile[] = {
        "{not json",
        "[1, 2, 3]",
        "\"just text\"",
        R"({"username": 42, "password": "x"})",
        R"({"username": {"deep": [[[[]]]]}, "password": null})",
        R"({"username": "demo1", "password": ["demo1234"]})",
        QByteArray(200000, '['),
        "\xff\xfe\x00garbage",
    };
    for (const QByteArray& body : hostile) {
        const PlainReply reply = plainRequest("POST", s.api(QStringLiteral("/api/auth/login")), body);
        // Hex keeps binary bodies readable in a failure message, and the cut at 40 bytes keeps the
        // 200000-byte one short.
        EXPECT_EQ(reply.status, 400) << body.left(40).toHex().constData();
        EXPECT_EQ(reply.json().value("code").toString(), QStringLiteral("BAD_REQUEST"));
    }
    // Bytes that are not HTTP at all: the connection is closed.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, s.port());
    // A failed connection also ends in UnconnectedState. The connected state must be seen first,
    // or the check below could pass without the server having closed anything.
    ASSERT_TRUE(qv::test::waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    raw.write("\x16\x03\x01 definitely not http\r\n\r\n");
    EXPECT_TRUE(qv::test::waitUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));

    // A normal login on the same server shows that nothing sent above stopped it.
    const PlainReply ok = plainRequest("POST", s.api(QStringLiteral("/api/auth/login")),
                                       R"({"username": "demo1", "password": "demo1234"})");
    EXPECT_EQ(ok.status, 200);
}

TEST(ServerEndpoints, ServesHttpsWithACertificateOfATestCa) {
    // Declared before the server, so the folder is removed only after the server is gone.
    QTemporaryDir dir;
    QString error;
    const auto certs = qv::test::TestCertificates::generate(dir.path(), &error);
    ASSERT_TRUE(certs) << error.toStdString();
    auto options = ServerFixture::defaultOptions();
    options.tls = certs->serverConfiguration();
    ServerFixture s(options);
    ASSERT_TRUE(s.server().origin().startsWith(QStringLiteral("https://")));
    // The test CA is handed over for this request only; the last request leaves it out and must
    // fail.
    const PlainReply trusted = plainRequest("GET", s.api(QStringLiteral("/ping")), {}, {}, {certs->ca});
    EXPECT_EQ(trusted.status, 200) << trusted.error.toStdString();
    const QJsonObject node = plainRequest("GET", s.url(QStringLiteral("/config/cdn.json")), {}, {}, {certs->ca})
                                 .json()
                                 .value("nodes")
                                 .toArray()
                                 .first()
                                 .toObject();
    EXPECT_TRUE(node.value("appServerUrl").toString().startsWith(QStringLiteral("https://127.0.0.1:")));
    const PlainReply untrusted = plainRequest("GET", s.api(QStringLiteral("/ping")));
    // Status 0 means the TLS connection was given up before any HTTP answer, not that the server
    // refused the path.
    EXPECT_EQ(untrusted.status, 0);
}
