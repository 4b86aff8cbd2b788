#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// The message tab's connection banner in the built client: the local
// server stops, the banner says so; it comes back on the same state
// folder, the banner goes and the list is usable again.
class AppConnectionBannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(state.isValid() && home.isValid());
        startServer();
    }
    void TearDown() override { test::quitClients({one.get()}); }
    void startServer() {
        server.reset();  // the old one lets the port go first
        server = std::make_unique<test::DemoServer>(state.path());
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }
    static bool bannerShown(Client& c) { return c.ask(QStringLiteral("prop connectionBanner visible")) == u"value true"; }
    static QString bannerText(Client& c) { return c.value(QStringLiteral("prop connectionBannerText text")); }

    QTemporaryDir state;
    QTemporaryDir home;
    std::unique_ptr<test::DemoServer> server;
    std::unique_ptr<Client> one;
};

TEST_F(AppConnectionBannerTest, TheBannerFollowsTheConnection) {
    one = test::logIn(QDir(home.path()).canonicalPath(), QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    ASSERT_TRUE(test::waitUntil([&] { return !bannerShown(a); }));

    server.reset();
    ASSERT_TRUE(test::waitUntil([&] { return bannerShown(a); }));
    const QString text = bannerText(a);
    EXPECT_TRUE(text == u"连接中..." || text == u"连接已断开") << text.toStdString();
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_connection_banner.png")),
              QStringLiteral("grabbed"));

    startServer();
    ASSERT_TRUE(test::waitUntil([&] { return !server->realtime.connectionsOf(server->demo1).isEmpty(); }, 30000));
    EXPECT_TRUE(test::waitUntil([&] { return !bannerShown(a); })) << bannerText(a).toStdString();
}

}  // namespace
}  // namespace qv
