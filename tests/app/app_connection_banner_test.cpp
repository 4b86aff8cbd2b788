/*
 * Runs a client against a demo server held by the test, destroys that server while the client is
 * logged in, and builds it again. Each test first checks that the client reports no outage, then
 * drops the server, checks what is shown meanwhile, and restarts it. Recovery is read from both
 * ends: the server must list a connection of demo1 before the client's own text is expected to
 * change.
 */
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
    static bool bannerShown(Client& c) {
        // Compares the whole raw reply, so anything but "value true" counts as not shown; value()
        // below returns the text without that prefix.
        return c.ask(QStringLiteral("prop connectionBanner visible")) == u"value true";
    }
    static QString bannerText(Client& c) { return c.value(QStringLiteral("prop connectionBannerText text")); }

    // Members are destroyed in reverse order: the client first, then the server, and the folders
    // they work in last.
    QTemporaryDir state;
    QTemporaryDir home;
    std::unique_ptr<test::DemoServer> server;
    std::unique_ptr<Client> one;
};

TEST_F(AppConnectionBannerTest, TheBannerFollowsTheConnection) {
    one = test::logIn(QDir(home.path()).canonicalPath(), QStringLiteral("demo1"));
    // A failure recorded inside logIn() does not end this test by itself, so it is checked before
    // the pointer is used.
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    // Without this starting point, a banner left from the login could satisfy the wait after the
    // stop.
    ASSERT_TRUE(test::waitUntil([&] { return !bannerShown(a); }));

    // The pointer is null from here until startServer(), so nothing in between may read through
    // it.
    server.reset();
    ASSERT_TRUE(test::waitUntil([&] { return bannerShown(a); }));
    const QString text = bannerText(a);
    EXPECT_TRUE(text == u"连接中..." || text == u"连接已断开") << text.toStdString();
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_connection_banner.png")),
              QStringLiteral("grabbed"));

    startServer();
    // Nothing here tells the client to reconnect; it has 30 seconds to do so by itself.
    ASSERT_TRUE(test::waitUntil([&] { return !server->realtime.connectionsOf(server->demo1).isEmpty(); }, 30000));
    EXPECT_TRUE(test::waitUntil([&] { return !bannerShown(a); })) << bannerText(a).toStdString();
}

// The open chat's header says so too while the server is away, and what
// the user writes meanwhile waits, then arrives once and shows delivered.
TEST_F(AppConnectionBannerTest, TheChatHeaderFollowsTheConnectionAndAMessageWrittenMeanwhileArrivesOnce) {
    one = test::logIn(QDir(home.path()).canonicalPath(), QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    // Worked out while the server exists, since its user ids are needed.
    const QString d12 = server::privateConversationId(server->demo1, server->demo2);
    test::openChat(a, d12);
    ASSERT_FALSE(HasFailure());
    const auto linkText = [&] { return a.value(QStringLiteral("prop chatSubtitleText text")); };
    const auto saysDown = [&] { return linkText() == u"连接中..." || linkText() == u"连接已断开"; };
    ASSERT_FALSE(saysDown());

    server.reset();
    ASSERT_TRUE(test::waitUntil(saysDown)) << linkText().toStdString();
    const QString text = QStringLiteral("断线时写的一句");
    test::send(a, text);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(test::waitUntil([&] { return test::message(a, 0, "content") == text; }));
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_chat_header_offline.png")),
              QStringLiteral("grabbed"));
    // Nobody refused it: it waits, not failed.
    EXPECT_EQ(test::message(a, 0, "sendStatus"), QStringLiteral("sending"));

    startServer();
    ASSERT_TRUE(test::waitUntil([&] { return !server->realtime.connectionsOf(server->demo1).isEmpty(); }, 30000));
    EXPECT_TRUE(test::waitUntil([&] { return !saysDown(); })) << linkText().toStdString();
    const auto storedCopies = [&] {
        int copies = 0;
        for (const QVariant& m : server->realtime.storedMessages(d12))
            copies += m.toMap().value("content").toString() == text ? 1 : 0;
        return copies;
    };
    // Waits for at least one copy, not exactly one, so a duplicate ends the wait and is caught by
    // the exact count below.
    EXPECT_TRUE(test::waitUntil([&] { return storedCopies() >= 1; }, 15000));
    EXPECT_TRUE(test::waitUntil([&] {
        const QString status = test::message(a, 0, "sendStatus");
        return test::message(a, 0, "content") == text && status != u"sending" && status != u"failed";
    })) << test::message(a, 0, "sendStatus").toStdString();
    EXPECT_EQ(storedCopies(), 1);
    // Row 0 is the newest message; the same text in row 1 would mean the waiting message and its
    // delivered copy are both listed.
    EXPECT_NE(test::message(a, 1, "content"), text);
}

}  // namespace
}  // namespace qv
