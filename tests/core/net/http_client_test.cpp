#include <QJsonDocument>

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
    client.setBaseUrl(server().server().origin());
    for (int i = 0; i < 6; ++i) {
        redirect(QStringLiteral("/hop/%1").arg(i), QStringLiteral("/hop/%1").arg(i + 1));
    }
    redirect(QStringLiteral("/hop/6"), QStringLiteral("/appserver/ping"));
    const HttpOutcome five =
        runTask(client.get(QStringLiteral("/hop/2")));  // 2 -> 3 -> 4 -> 5 -> 6 -> ping
    ASSERT_TRUE(five.ok()) << five.error().message.toStdString();
    EXPECT_EQ(five.response().data.toMap().value("message").toString(), QStringLiteral("pong"));
    EXPECT_TRUE(five.response().url.path().endsWith(QStringLiteral("/appserver/ping")));
    const HttpOutcome six = runTask(client.get(QStringLiteral("/hop/1")));
    EXPECT_FALSE(six.ok());
}

TEST_F(HttpClientTest, BodiesAreSentAsJsonOrFormData) {
    HttpClient client;
    client.setBaseUrl(server().server().apiBaseUrl());
    runTask(
        client.post(QStringLiteral("/api/auth/login"),
                    HttpBody::json(QVariantMap{{"username", "demo1"}, {"password", "demo1234"}})));
    auto received = server().control().receivedFor(QStringLiteral("/appserver/api/auth/login"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(QJsonDocument::fromJson(received[0].body).object().value("username").toString(),
              QStringLiteral("demo1"));

    HttpFormData form;
    form.addField(QStringLiteral("category"), QStringLiteral("debug_log"));
    form.addFile(QStringLiteral("file"), QStringLiteral("debug_log_1.tar.gz"), "application/gzip",
                 "\x1f\x8b payload");
    runTask(client.post(QStringLiteral("/api/upload"), HttpBody::form(form)));
    received = server().control().receivedFor(QStringLiteral("/appserver/api/upload"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(received[0].body.contains("name=\"category\"\r\n\r\ndebug_log"));
    EXPECT_TRUE(received[0].body.contains("filename=\"debug_log_1.tar.gz\""));
}

TEST_F(HttpClientTest, AStorageFailureFailsAuthenticatedRequestsOnly) {
    auto api = makeClient();
    platform().store->failAll = true;
    const QVariantMap refused =
        runTask(api->requestAsResultMap([&] { return api->http().get(QStringLiteral("/ping")); }));
    EXPECT_FALSE(refused.value("success").toBool());
    EXPECT_EQ(refused.value("message").toString(), QStringLiteral("网络错误"));
    EXPECT_TRUE(consoleHas(QStringLiteral("Reading the stored token failed: ")));
    EXPECT_TRUE(server().control().received().isEmpty());
    const QVariantMap open = runTask(api->requestAsResultMap([&] {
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
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")}) {
            ScriptedAnswer landed;
            landed.method = method;
            landed.path = to;
            landed.headers = {{"Content-Type", "application/json"}};
            landed.body = R"({"landed":true})";
            server().control().addScript(landed);
        }
        const HttpOutcome outcome =
            runTask(client.post(from, HttpBody::json(QVariantMap{{"n", status}})));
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
