/*
 * Sets up faults and scripted answers on a running server, then sends ordinary requests and checks
 * what a client gets. Rules are added either directly through s.control() or as JSON sent to the
 * /control paths. Each test has its own server, so no rule outlives its test; within a test, the
 * faults are aimed at separate paths or removed before the next step.
 */
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include "server/support/server_fixture.h"

using qv::server::FaultRule;
using qv::server::ScriptedAnswer;
using qv::test::PlainReply;
using qv::test::plainRequest;
using qv::test::ServerFixture;

// Rules match the full request path, so a rule for s.api("/ping") has to name "/appserver/ping",
// with the prefix that s.api() adds.
TEST(ServerFaults, RefuseDropAndRateLimitApplyToTheirPathOnly) {
    ServerFixture s;
    FaultRule refuse;
    refuse.pathPrefix = QStringLiteral("/config/cdn.json");
    refuse.refuseStatus = 500;
    // The first request spends the single use and gets 500; the second finds no rule left and
    // reaches the normal handler.
    refuse.times = 1;
    s.control().addFault(refuse);
    EXPECT_EQ(plainRequest("GET", s.url(QStringLiteral("/config/cdn.json"))).status, 500);
    EXPECT_EQ(plainRequest("GET", s.url(QStringLiteral("/config/cdn.json"))).status,
              200);  // used up

    FaultRule drop;
    drop.pathPrefix = QStringLiteral("/appserver/ping");
    drop.drop = true;
    s.control().addFault(drop);
    const PlainReply dropped = plainRequest("GET", s.api(QStringLiteral("/ping")));
    // A drop closes the connection without an HTTP answer, so the client has an error text and no
    // status.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.error.isEmpty());
    EXPECT_EQ(plainRequest("GET", s.url(QStringLiteral("/speedtest/x"))).status, 200);

    FaultRule limit;
    limit.pathPrefix = QStringLiteral("/appserver/api/client/");
    // Two requests are let through per window and the third gets 429. The window of 60000 ms is
    // long enough for all three to fall into it.
    limit.rateLimitMax = 2;
    limit.rateLimitWindowMs = 60000;
    s.control().addFault(limit);
    const QString url = s.api(QStringLiteral("/api/client/config/register"));
    EXPECT_EQ(plainRequest("GET", url).status, 200);
    EXPECT_EQ(plainRequest("GET", url).status, 200);
    const PlainReply limited = plainRequest("GET", url);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.json().value("message").toString(), QStringLiteral("rate_limited"));
}

TEST(ServerFaults, DelayHoldsTheAnswerBack) {
    ServerFixture s;
    FaultRule slow;
    slow.pathPrefix = QStringLiteral("/speedtest/slow");
    slow.delayMs = 150;
    s.control().addFault(slow);
    QElapsedTimer timer;
    // Started before the request, so the measured time includes the delay. Only the lower bound is
    // checked, because a busy machine may take longer.
    timer.start();
    EXPECT_EQ(plainRequest("GET", s.url(QStringLiteral("/speedtest/slow"))).status, 200);
    EXPECT_GE(timer.elapsed(), 150);
}

TEST(ServerFaults, ScriptedAnswersAndTheLogOfReceivedRequests) {
    ServerFixture s;
    ScriptedAnswer answer;
    answer.path = QStringLiteral("/appserver/api/test/cached");
    // The quotes are part of the ETag value. The server compares If-None-Match with it: "v1"
    // matches and gives 304 without the body being needed, while "v0" differs and gives the full
    // answer with 200.
    answer.headers = {{"Content-Type", "application/json"}, {"ETag", "\"v1\""}};
    answer.body = R"({"success":true,"data":1})";
    s.control().addScript(answer);

    const QString url = s.api(QStringLiteral("/api/test/cached"));
    const PlainReply first = plainRequest("GET", url, {}, {{"X-Probe", "one"}});
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, answer.body);
    EXPECT_EQ(plainRequest("GET", url, {}, {{"If-None-Match", "\"v1\""}}).status, 304);
    EXPECT_EQ(plainRequest("GET", url, {}, {{"If-None-Match", "\"v0\""}}).status, 200);

    const auto received = s.control().receivedFor(QStringLiteral("/appserver/api/test/cached"));
    // The log keeps requests in order of arrival and includes the one answered with 304.
    ASSERT_EQ(received.size(), 3);
    // Sent as X-Probe and looked up in lower case, so header names match without regard to case.
    EXPECT_EQ(received[0].header("x-probe"), QByteArray("one"));
    EXPECT_EQ(received[1].header("If-None-Match"), QByteArray("\"v1\""));
}

TEST(ServerFaults, ControlApiOverHttp) {
    ServerFixture s;
    const QByteArray rule = R"({"pathPrefix": "/appserver/ping", "refuseStatus": 503, "refuseMessage": "busy"})";
    ASSERT_EQ(plainRequest("POST", s.url(QStringLiteral("/control/faults")), rule).status, 200);
    const PlainReply refused = plainRequest("GET", s.api(QStringLiteral("/ping")));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.json().value("message").toString(), QStringLiteral("busy"));

    // A field of the wrong type is refused as a whole request and must not become a rule with a
    // default delay.
    EXPECT_EQ(plainRequest("POST", s.url(QStringLiteral("/control/faults")), R"({"delayMs": "soon"})").status, 400);
    ASSERT_EQ(plainRequest("DELETE", s.url(QStringLiteral("/control/faults"))).status, 200);
    // With the rules deleted, the same path that gave 503 answers normally again.
    EXPECT_EQ(plainRequest("GET", s.api(QStringLiteral("/ping"))).status, 200);

    const QJsonArray log =
        plainRequest("GET", s.url(QStringLiteral("/control/received"))).json().value("data").toArray();
    // The two entries are the pings, so a request refused by a fault is logged as well.
    ASSERT_EQ(log.size(), 2);  // the control calls themselves are not logged
    EXPECT_EQ(log[0].toObject().value("path").toString(), QStringLiteral("/appserver/ping"));

    const QByteArray nodes = R"({"nodes": [{"id": "n1", "name": "One"}]})";
    ASSERT_EQ(plainRequest("PUT", s.url(QStringLiteral("/control/node-list")), nodes).status, 200);
    EXPECT_EQ(plainRequest("GET", s.url(QStringLiteral("/config/cdn.json"))).json().value("nodes").toArray().size(), 1);
    // The server's own list also has one node, so the size alone proves little; the id shows that
    // the list sent above is the one served.
    EXPECT_EQ(plainRequest("GET", s.url(QStringLiteral("/config/cdn.json")))
                  .json()
                  .value("nodes")
                  .toArray()
                  .first()
                  .toObject()
                  .value("id")
                  .toString(),
              QStringLiteral("n1"));
}

TEST(ServerFaults, ControlApiIsOffUnlessEnabled) {
    auto options = ServerFixture::defaultOptions();
    options.enableControl = false;
    ServerFixture s(options);
    // With control switched off the path does not exist at all, hence 404, and the other endpoints
    // are unaffected.
    EXPECT_EQ(plainRequest("POST", s.url(QStringLiteral("/control/faults")), R"({"drop": true})").status, 404);
    EXPECT_EQ(plainRequest("GET", s.api(QStringLiteral("/ping"))).status, 200);
}
