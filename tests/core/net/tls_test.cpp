/*
 * Tests how the client treats certificates and redirects over TLS, against a server whose
 * certificate is generated for each test. Trust is granted through the shared HttpSettings
 * instance: the first test adds CAs step by step, while the second trusts the server's CA up front
 * so that it can look at the redirect alone.
 */
#include "net_fixture.h"

namespace qv::test {
namespace {

class TlsTest : public NetTest {
protected:
    server::ServerOptions serverOptions() const override {
        auto options = NetTest::serverOptions();
        options.tls = certs_->serverConfiguration();
        return options;
    }
    void SetUp() override {
        QString error;
        certs_ = TestCertificates::generate(certDir_.path(), &error);
        ASSERT_TRUE(certs_) << error.toStdString();
        otherDir_ = std::make_unique<QTemporaryDir>();
        other_ = TestCertificates::generate(otherDir_->path(), &error);
        ASSERT_TRUE(other_) << error.toStdString();
        // Comes last because serverOptions() dereferences certs_, which must be filled before the
        // server is configured.
        NetTest::SetUp();
    }

    QTemporaryDir certDir_;
    std::optional<TestCertificates> certs_;
    std::unique_ptr<QTemporaryDir> otherDir_;
    std::optional<TestCertificates> other_;
};

TEST_F(TlsTest, AServerOfAnUntrustedCaIsRefusedAndAcceptedOnceItsCaIsTrusted) {
    auto api = makeClient();
    ASSERT_TRUE(api->http().baseUrl().startsWith(QStringLiteral("https://127.0.0.1:")));
    auto ping = [&] { return runTask(api->http().get(QStringLiteral("/ping"), {}, {{"skipAuth", true}})); };

    HttpOutcome refused = ping();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, HttpErrorKind::badCertificate);
    EXPECT_FALSE(refused.error().response.has_value());

    HttpSettings::instance().addCaCertificates({other_->ca});  // some other CA does not help
    refused = ping();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, HttpErrorKind::badCertificate);

    // The same client makes all three pings, so an added CA takes effect without building a new
    // one.
    HttpSettings::instance().addCaCertificates({certs_->ca});
    const HttpOutcome accepted = ping();
    ASSERT_TRUE(accepted.ok()) << accepted.error().message.toStdString();
    EXPECT_EQ(accepted.response().status, 200);
    // Shows that the ping passed because of the added CA and not because verification was switched
    // off.
    EXPECT_EQ(HttpSettings::instance().sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

TEST_F(TlsTest, ARedirectFromHttpsToHttpIsRefusedBeforeAnythingIsSent) {
    HttpSettings::instance().addCaCertificates({certs_->ca});
    ServerFixture plain;
    server::ScriptedAnswer down;
    down.path = QStringLiteral("/appserver/api/downgrade");
    down.status = 302;
    // Points at the second server, which speaks plain HTTP and keeps its own request log.
    down.headers = {{"Location", plain.api(QStringLiteral("/ping")).toUtf8()}};
    server().control().addScript(down);
    auto api = makeClient();
    storeToken(*api, QStringLiteral("tok"));
    const HttpOutcome outcome = runTask(api->http().get(QStringLiteral("/api/downgrade")));
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().message.contains(QStringLiteral("https to http")))
        << outcome.error().message.toStdString();
    // The target logged no request, so the stored token did not reach it in the clear.
    EXPECT_TRUE(plain.control().received().isEmpty());
}

}  // namespace
}  // namespace qv::test
