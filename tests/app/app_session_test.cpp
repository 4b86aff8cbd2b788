#include <gtest/gtest.h>

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "app_fixture.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

const QString kSessionExpired = QStringLiteral("登录已过期，请重新登录");

// The session of the built client: when it ends and when it must not, and
// what the login page says when the server cannot be reached.
class AppSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void TearDown() override {
        if (client && client->process.state() == QProcess::Running) {
            EXPECT_TRUE(client->quit());
        }
    }
    QString homePath() const { return QDir(home.path()).canonicalPath(); }
    void startServer() {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
    }
    void fillLoginForm() {
        ASSERT_TRUE(qv::test::enterText(*client, QStringLiteral("loginUsernameField"), QStringLiteral("demo1")));
        ASSERT_TRUE(qv::test::enterText(*client, QStringLiteral("loginPasswordField"), QStringLiteral("demo1234")));
    }
    bool loginErrorSays(const QString& text, int limitMs = 15000) {
        return client->waitForAnswer(QStringLiteral("prop loginErrorText text"), QStringLiteral("value ") + text,
                                     limitMs);
    }

    QTemporaryDir home;
    test::DemoServer server;
    std::unique_ptr<Client> client;
};

// Nobody is signed in: the boot's media-key warm-up has no session to ask
// for, and a refusal of it (the server answers 401 to anyone without a
// token) must not end a session that does not exist. The warm-up is the
// one request of the login page; once it has ended, the page is still what
// the user left.
TEST_F(AppSessionTest, ALoginPageWithNobodySignedInIsNeverLoggedOut) {
    startServer();
    server::FaultRule refuse;
    refuse.pathPrefix = QStringLiteral("/appserver/api/media/keys/current");
    refuse.refuseStatus = 401;
    refuse.refuseMessage = kSessionExpired;
    refuse.refuseCode = QStringLiteral("UNAUTHORIZED");
    server.http.control().addFault(refuse);

    client = test::openLoginPage(homePath());
    fillLoginForm();
    ASSERT_TRUE(client->logSays(QStringLiteral("[MediaKeyService] HTTP fallback failed"), 20000));
    EXPECT_TRUE(client->waitFor(QStringLiteral("loginPage")));
    EXPECT_EQ(client->value(QStringLiteral("prop loginUsernameField text")), QStringLiteral("demo1"));
    EXPECT_EQ(client->value(QStringLiteral("prop loginPasswordField text")), QStringLiteral("demo1234"));
    EXPECT_NE(client->value(QStringLiteral("prop appToastText text")), kSessionExpired);
    for (const server::ReceivedRequest& r : server.http.control().receivedFor(refuse.pathPrefix)) {
        EXPECT_FALSE(r.header("Authorization").isEmpty()) << "sent without a session";
    }
}

// The session's own check is the connection's sign-in with the session's
// token: when the server no longer knows the token, the session ends and
// the user is told so in the interface's language.
TEST_F(AppSessionTest, ARefusedSessionLogsOutWithTheNotice) {
    startServer();
    client = test::logIn(homePath(), QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    const auto sessions = server.http.accounts().sessionsOf(server.demo1);
    ASSERT_EQ(sessions.size(), 1);
    server.http.accounts().deleteSession(sessions.first().token);
    server.realtime.dropUser(server.demo1);

    EXPECT_TRUE(test::toastSays(*client, kSessionExpired));
    EXPECT_TRUE(client->waitFor(QStringLiteral("loginPage")));
}

// The rail's "退出登录", confirmed, ends the session on the login page; the
// next account that signs in on the same window sees its own conversations,
// not the rows of the one before.
TEST_F(AppSessionTest, ALogoutFromTheRailEndsOnTheLoginPageAndTheNextAccountSeesItsOwnList) {
    startServer();
    client = test::logIn(homePath(), QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    const QString d12 = QStringLiteral("private_%1_%2").arg(server.demo1).arg(server.demo2);
    ASSERT_EQ(test::listValue(*client, d12, QStringLiteral("title")), QStringLiteral("演示用户二"));

    ASSERT_EQ(client->ask(QStringLiteral("click railAvatar")), QStringLiteral("clicked"));
    ASSERT_EQ(client->ask(QStringLiteral("wait accountMenuLogout")), QStringLiteral("found"));
    ASSERT_EQ(client->ask(QStringLiteral("click accountMenuLogout")), QStringLiteral("clicked"));
    ASSERT_EQ(client->ask(QStringLiteral("wait confirmLogoutConfirm")), QStringLiteral("found"));
    ASSERT_EQ(client->ask(QStringLiteral("click confirmLogoutConfirm")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("loginPage")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));

    test::submitLogin(*client, QStringLiteral("demo2"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("homeShell")));
    EXPECT_TRUE(
        test::waitUntil([&] { return test::listValue(*client, d12, QStringLiteral("title")) == u"演示用户一"; }, 15000))
        << test::listValue(*client, d12, QStringLiteral("title")).toStdString();
}

TEST_F(AppSessionTest, ALoginWithoutAServerShowsTheNetworkErrorText) {
    // Nothing listens on the server's port: every connection is refused.
    client = test::openLoginPage(homePath());
    test::submitLogin(*client, QStringLiteral("demo1"));
    EXPECT_TRUE(loginErrorSays(QStringLiteral("网络错误")));
    // The details stay in the log, in Qt's own words, which the client has
    // in Chinese.
    QTranslator qt;
    ASSERT_TRUE(qt.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    const QString refused = qt.translate("QNativeSocketEngine", "Connection refused");
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_TRUE(client->logSays(refused)) << refused.toStdString();
}

// A server that answers at once and then sends its body a byte a second
// keeps every idle bound satisfied; the whole-request deadline still ends
// the login.
TEST_F(AppSessionTest, ALoginAgainstATricklingServerEndsWithTheTimeoutText) {
    QTcpServer trickle;
    ASSERT_TRUE(trickle.listen(QHostAddress::LocalHost, test::testServerPort()));
    QTimer drip;
    QList<QTcpSocket*> sockets;
    QObject::connect(&trickle, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = trickle.nextPendingConnection()) {
            sockets.append(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const bool first = !socket->property("answered").toBool();
                socket->readAll();
                if (first) {
                    socket->setProperty("answered", true);
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Content-Length: 100000\r\n\r\n{");
                }
            });
        }
    });
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (QTcpSocket* socket : sockets) {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->property("answered").toBool()) {
                socket->write(" ");
            }
        }
    });
    drip.start(1000);

    // The 30 s deadline runs on the manual clock in the HTTP client's own
    // tests; this client's is shortened, still past the 10 s idle bound
    // that the drip keeps satisfied.
    qputenv("QUORVANE_HTTP_DEADLINE_MS", "12000");
    client = test::openLoginPage(homePath());
    qunsetenv("QUORVANE_HTTP_DEADLINE_MS");
    test::submitLogin(*client, QStringLiteral("demo1"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("loginSpinner"), 5000));
    EXPECT_TRUE(loginErrorSays(QStringLiteral("请求超时，请稍后重试"), 30000));
    EXPECT_TRUE(client->logSays(QStringLiteral("did not finish")));
}

}  // namespace
}  // namespace qv
