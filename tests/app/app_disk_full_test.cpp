#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <sys/resource.h>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

const QString kDiskFullToast = QStringLiteral("磁盘空间不足，消息将在空间恢复后保存");

// The built client on a disk that has no room: a file-size limit makes
// every write to a file fail as a full disk does, which is the one way to
// fill a disk without root. The limit is set on the client's process only
// (by the shell that starts it, or from here while it runs); the shell
// ignores SIGXFSZ first, and the ignored signal passes to the client.
class AppDiskFullTest : public test::DemoClientTest {
protected:
    // blocks: the shell's file-size limit at start, none when negative.
    std::unique_ptr<Client> start(int blocks = -1) {
        QString script = QStringLiteral("trap '' XFSZ; ");
        if (blocks >= 0) script += QStringLiteral("ulimit -f %1; ").arg(blocks);
        script += QStringLiteral("exec \"$0\" --ui-probe");
        auto c = std::make_unique<Client>(homePath, QStringLiteral("/bin/sh"),
                                          QStringList{QStringLiteral("-c"), script, QStringLiteral(QV_APP_BINARY)});
        EXPECT_TRUE(c->started);
        return c;
    }

    // What a user does from the first page to the login page.
    void toLoginPage(Client& c) {
        bool consent = false;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                consent = c.ask(QStringLiteral("find privacyConsentPage")) == u"found";
                return consent || c.ask(QStringLiteral("find loginPage")) == u"found";
            },
            15000));
        if (consent) {
            ASSERT_EQ(c.ask(QStringLiteral("click consentAgreeButton")), QStringLiteral("clicked"));
        }
        ASSERT_TRUE(c.waitFor(QStringLiteral("loginPage")));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    }
    void toLogin(Client& c) {
        toLoginPage(c);
        test::submitLogin(c, QStringLiteral("demo1"));
    }

    // Sets the running client's file-size limit (bytes; RLIM_INFINITY lifts it).
    void limitFiles(Client& c, rlim_t bytes) {
        struct rlimit limit {};
        ASSERT_EQ(::prlimit(static_cast<pid_t>(c.pid()), RLIMIT_FSIZE, nullptr, &limit), 0);
        limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : bytes;
        ASSERT_EQ(::prlimit(static_cast<pid_t>(c.pid()), RLIMIT_FSIZE, &limit, nullptr), 0);
    }

    bool storedMessage(const QString& content) {
        return !test::storedRows(homePath, "SELECT id FROM messages WHERE content = ?", {content}).isEmpty();
    }
};

// The consent given before is still there after a start on a full disk:
// the preferences file is never replaced by an empty one.
TEST_F(AppDiskFullTest, AStartOnAFullDiskSaysSoAtLoginAndKeepsThePreferences) {
    client = start();
    ASSERT_TRUE(client->waitFor(QStringLiteral("privacyConsentPage")));
    ASSERT_EQ(client->ask(QStringLiteral("click consentAgreeButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("loginPage")));
    ASSERT_TRUE(client->quit());

    client = start(0);
    toLogin(*client);
    EXPECT_TRUE(client->waitForAnswer(QStringLiteral("prop loginErrorText text"),
                                      QStringLiteral("value 磁盘空间不足，请清理磁盘后重试")))
        << client->value(QStringLiteral("prop loginErrorText text")).toStdString();
    EXPECT_EQ(client->ask(QStringLiteral("find homeShell")), QStringLiteral("missing"));
    ASSERT_TRUE(client->quit());

    // With room again, the agreement given before the full disk holds.
    client = start();
    ASSERT_TRUE(client->waitFor(QStringLiteral("loginPage")));
    EXPECT_EQ(client->ask(QStringLiteral("find privacyConsentPage")), QStringLiteral("missing"));
}

// The disk fills while the login page is open: whichever write of the
// login meets it first (the request's device id, or the session's files
// after the server's answer), the page says the disk is full.
TEST_F(AppDiskFullTest, ALoginOnADiskThatFilledAfterTheStartSaysSo) {
    client = start();
    toLoginPage(*client);
    limitFiles(*client, 0);
    test::submitLogin(*client, QStringLiteral("demo1"));
    EXPECT_TRUE(client->waitForAnswer(QStringLiteral("prop loginErrorText text"),
                                      QStringLiteral("value 磁盘空间不足，请清理磁盘后重试")))
        << client->value(QStringLiteral("prop loginErrorText text")).toStdString();
}

// What the user sends and receives while the disk is full is told once,
// shown (an own message as sent: it reached the server) and in the store
// once there is room again, each message once; the outbox rows of the
// answered messages are gone.
TEST_F(AppDiskFullTest, MessagesSentAndReceivedWhileTheDiskIsFullAreStoredOnceItHasRoom) {
    client = start();
    toLogin(*client);
    ASSERT_TRUE(client->waitFor(QStringLiteral("homeShell")));
    ASSERT_EQ(client->ask(QStringLiteral("resize 1200 800")), QStringLiteral("resized"));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    test::openChat(*client, d12);
    QTemporaryDir peerHome;
    std::unique_ptr<Client> peer = test::logIn(peerHome, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    test::openChat(*peer, d12);

    limitFiles(*client, 0);
    const QStringList whileFull{QStringLiteral("满盘时写的第一条"), QStringLiteral("满盘时写的第二条")};
    for (const QString& text : whileFull) {
        test::send(*client, text);
        ASSERT_TRUE(test::newestIs(*client, text, QStringLiteral("true")));
        ASSERT_TRUE(test::newestAcknowledged(*client));
        EXPECT_NE(test::message(*client, 0, QStringLiteral("sendStatus")), QStringLiteral("failed"));
    }
    EXPECT_TRUE(test::toastSays(*client, kDiskFullToast));
    const QString received = QStringLiteral("对方在满盘时发来的");
    test::send(*peer, received);
    ASSERT_TRUE(test::newestIs(*client, received, QStringLiteral("false")));
    const QStringList unwritten = QStringList(whileFull) << received;
    for (const QString& text : unwritten) {
        EXPECT_FALSE(storedMessage(text)) << text.toStdString();  // nothing can be written yet
    }

    limitFiles(*client, RLIM_INFINITY);
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_disk_full_toast.png")),
              QStringLiteral("grabbed"));
    const QString afterwards = QStringLiteral("空间恢复后");
    test::send(*client, afterwards);
    ASSERT_TRUE(test::newestAcknowledged(*client));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return storedMessage(whileFull[0]) && storedMessage(whileFull[1]) && storedMessage(received) &&
                   storedMessage(afterwards) &&
                   test::storedRows(homePath, "SELECT COUNT(*) FROM pending_messages").value(0).value(0) == u"0";
        },
        15000));
    EXPECT_EQ(
        test::storedRows(homePath, "SELECT COUNT(*) FROM messages WHERE content LIKE ?", {QStringLiteral("满盘时%")})
            .value(0)
            .value(0),
        QStringLiteral("2"));
    // The list shows what the chat shows.
    EXPECT_TRUE(test::waitUntil([&] { return test::listValue(*client, d12, "preview") == afterwards; }, 10000))
        << test::listValue(*client, d12, "preview").toStdString();
    EXPECT_TRUE(peer->quit());
}

}  // namespace
}  // namespace qv
