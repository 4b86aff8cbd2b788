#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "local_server.h"
#include "server_control.h"
#include "realtime_server.h"
#include <QTemporaryDir>

#include "app_client.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::Client;
using test::readFile;

TEST(AppBinaryTest, ConsentOnceThenStraightToTheLoginPage) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString homePath = QDir(home.path()).canonicalPath();
    auto startupLogPath = [&] {
        return homePath + QStringLiteral("/support/logs/startup-") +
               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    };
    qint64 firstPid = 0;
    {
        Client client(homePath);
        ASSERT_TRUE(client.started);
        firstPid = client.pid();
        ASSERT_TRUE(client.waitFor(QStringLiteral("privacyConsentPage")));
        EXPECT_EQ(client.ask(QStringLiteral("find loginPage")), QStringLiteral("missing"));
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        EXPECT_EQ(client.ask(QStringLiteral("grab ") + QStringLiteral(QV_TEST_ARTIFACT_DIR) +
                             QStringLiteral("/app_consent_page.png")),
                  QStringLiteral("grabbed"));
        EXPECT_EQ(client.ask(QStringLiteral("click consentAgreeButton")), QStringLiteral("clicked"));
        ASSERT_TRUE(client.waitFor(QStringLiteral("loginPage")));
        EXPECT_TRUE(
            test::waitUntil([&] { return client.ask(QStringLiteral("find privacyConsentPage")) == u"missing"; }, 5000));
        // The boot steps that follow the acceptance run in the background.
        EXPECT_TRUE(test::waitUntil(
            [&] { return readFile(startupLogPath()).contains(QStringLiteral("services.init")); }, 10000));
        EXPECT_TRUE(client.quit());
    }

    // The start-up file in the private temporary folder: its attach line and
    // the mirrored debug console lines.
    const QString startupFile = readFile(homePath + QStringLiteral("/tmp/quorvane_startup_%1.log").arg(firstPid));
    EXPECT_TRUE(startupFile.contains(QStringLiteral("] startup logger attached (pid=%1)").arg(firstPid)))
        << startupFile.toStdString();
    EXPECT_TRUE(startupFile.contains(QStringLiteral("] [Bootstrap] no consent yet: the crash reporter stays off")));
    EXPECT_FALSE(startupFile.contains(QStringLiteral("FATAL"))) << startupFile.toStdString();

    // The daily start-up log in the client's own log folder.
    const QString startupLog = readFile(startupLogPath());
    // The user's home folder is written "~" in the log.
    QString shownCwd = homePath;
    const QString userHome = QDir::homePath();
    if (userHome.size() > 1 && (shownCwd == userHome || shownCwd.startsWith(userHome + u'/'))) {
        shownCwd = u'~' + shownCwd.mid(userHome.size());
    }
    EXPECT_TRUE(startupLog.contains(
        QStringLiteral("[startup][session] start | pid=%1 cwd=%2 os=linux").arg(firstPid).arg(shownCwd)))
        << startupLog.toStdString();
    EXPECT_TRUE(startupLog.contains(QStringLiteral("[startup][ok] services.init")));

    const QJsonObject prefs =
        QJsonDocument::fromJson(readFile(homePath + QStringLiteral("/support/preferences-0.json")).toUtf8()).object();
    EXPECT_EQ(prefs.value(QStringLiteral("quorvane.0_privacy_agreed")).toBool(false), true);

    {
        Client again(homePath);  // the same instance slot
        ASSERT_TRUE(again.started);
        ASSERT_TRUE(again.waitFor(QStringLiteral("loginPage")));
        EXPECT_EQ(again.ask(QStringLiteral("find privacyConsentPage")), QStringLiteral("missing"));
        const qint64 secondPid = again.pid();
        EXPECT_TRUE(again.quit());
        const QString secondStartup =
            readFile(homePath + QStringLiteral("/tmp/quorvane_startup_%1.log").arg(secondPid));
        EXPECT_TRUE(secondStartup.contains(QStringLiteral("[Bootstrap] consent found: starting the crash reporter")))
            << secondStartup.toStdString();
    }
}

// A new user registers from the login page's link, comes back to the login
// page and signs in to the new account.
// The local server as quorvane-server runs it, on this test's port, and the
// client as built, past its consent page to the login page.
class BuiltInServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        options_.port = test::testServerPort();
        options_.passwordIterations = 1;
        server_ = std::make_unique<server::LocalServer>(options_);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << "the server's port is taken: " << error.toStdString();
        realtime_ = std::make_unique<server::RealtimeServer>(server_->accounts());
        ASSERT_TRUE(realtime_->start(quint16(server_->port() + 1), &error))
            << "the real-time port is taken: " << error.toStdString();
        // The node list the boot downloads names the real-time side's port.
        server_->setRealtimeOrigin(QStringLiteral("http://127.0.0.1:%1").arg(realtime_->port()));
        ASSERT_TRUE(home_.isValid());
        homePath_ = QDir(home_.path()).canonicalPath();
    }

    // Starts the client and agrees to the consent page.
    std::unique_ptr<Client> startAtTheLoginPage() {
        auto client = std::make_unique<Client>(homePath_);
        EXPECT_TRUE(client->started);
        EXPECT_TRUE(client->waitFor(QStringLiteral("privacyConsentPage")));
        EXPECT_EQ(client->ask(QStringLiteral("click consentAgreeButton")), QStringLiteral("clicked"));
        EXPECT_TRUE(client->waitFor(QStringLiteral("loginPage")));
        afterTransition(*client);
        return client;
    }

    // A page takes no input until its move in has ended: the navigator is
    // busy until then, however long the move takes on a loaded machine.
    static void afterTransition(Client& client) {
        EXPECT_TRUE(client.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    }

    server::LocalServer& server() { return *server_; }
    server::RealtimeServer& realtime() { return *realtime_; }

    server::ServerOptions options_;
    std::unique_ptr<server::LocalServer> server_;
    std::unique_ptr<server::RealtimeServer> realtime_;
    QTemporaryDir home_;
    QString homePath_;
};

TEST_F(BuiltInServerTest, RegistrationFromTheLoginPageLeadsToTheNewAccountsHomeShell) {
    auto owned = startAtTheLoginPage();
    Client& client = *owned;
    auto& realtime = this->realtime();
    auto& server = this->server();
    EXPECT_EQ(client.ask(QStringLiteral("click loginRegisterLink")), QStringLiteral("clicked"));
    ASSERT_TRUE(client.waitFor(QStringLiteral("registerPage")));
    afterTransition(client);
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("registerUsernameField"), QStringLiteral("newcomer_1")));
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("registerNicknameField"), QStringLiteral("新来的")));
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("registerPasswordField"), QStringLiteral("secret123")));
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("registerConfirmField"), QStringLiteral("secret123")));
    EXPECT_EQ(client.ask(QStringLiteral("click agreementCheck")), QStringLiteral("clicked"));
    EXPECT_EQ(client.ask(QStringLiteral("click registerButton")), QStringLiteral("clicked"));
    // After the success line the page closes itself, back to the login page.
    ASSERT_TRUE(test::waitUntil([&] { return client.ask(QStringLiteral("find registerPage")) == u"missing"; }, 15000))
        << client.value(QStringLiteral("prop registerSubmitErrorText text")).toStdString();
    EXPECT_EQ(server.control().receivedFor(QStringLiteral("/appserver/api/auth/register")).size(), 1);
    ASSERT_TRUE(client.waitFor(QStringLiteral("loginPage")));
    afterTransition(client);
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("loginUsernameField"), QStringLiteral("newcomer_1")));
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("loginPasswordField"), QStringLiteral("secret123")));
    EXPECT_EQ(client.ask(QStringLiteral("click agreementCheck")), QStringLiteral("clicked"));
    EXPECT_EQ(client.ask(QStringLiteral("click loginButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client.waitFor(QStringLiteral("homeShell")))
        << client.ask(QStringLiteral("find loginErrorText")).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return realtime.authenticatedSockets() == 1; }, 10000));
}

// The client as built, against the local server on the address it is built
// with: a login on its page opens the session and shows the home shell.
TEST_F(BuiltInServerTest, ALoginOnTheRealPageReachesTheHomeShell) {
    auto owned = startAtTheLoginPage();
    Client& client = *owned;
    auto& realtime = this->realtime();
    auto& server = this->server();
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("loginUsernameField"), QStringLiteral("demo1")));
    EXPECT_TRUE(qv::test::enterText(client, QStringLiteral("loginPasswordField"), QStringLiteral("demo1234")));
    EXPECT_EQ(client.ask(QStringLiteral("click agreementCheck")), QStringLiteral("clicked"));
    EXPECT_EQ(client.ask(QStringLiteral("click loginButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client.waitFor(QStringLiteral("homeShell")))
        << client.ask(QStringLiteral("find loginErrorText")).toStdString()
        << " / logins received: " << server.control().receivedFor(QStringLiteral("/appserver/api/auth/login")).size()
        << "\n"
        << client.process.readAllStandardError().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return realtime.authenticatedSockets() == 1; }, 10000));

    // The home shell wide (rail and split) and narrow (bottom tabs).
    QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
    EXPECT_EQ(client.ask(QStringLiteral("resize 1200 800")), QStringLiteral("resized"));
    EXPECT_EQ(client.ask(QStringLiteral("wait homeShell")), QStringLiteral("found"));
    EXPECT_EQ(client.ask(QStringLiteral("grab ") + QStringLiteral(QV_TEST_ARTIFACT_DIR) +
                         QStringLiteral("/app_home_1200x800.png")),
              QStringLiteral("grabbed"));
    EXPECT_EQ(client.ask(QStringLiteral("resize 500 800")), QStringLiteral("resized"));
    EXPECT_EQ(client.ask(QStringLiteral("wait mobileHomeLayout")), QStringLiteral("found"));
    EXPECT_EQ(client.ask(QStringLiteral("grab ") + QStringLiteral(QV_TEST_ARTIFACT_DIR) +
                         QStringLiteral("/app_home_500x800.png")),
              QStringLiteral("grabbed"));

    // The boot steps in the daily start-up log: each stage closed by its ok
    // or error line, the fixed order, the end of the services. The steps of
    // services this client does not have yet close with "skipped", and only
    // those may.
    const QSet<QString> notYetBuilt{"call_service.init"};
    QStringList skipped;
    QString startupLog;
    QStringList stages;
    QSet<QString> open;
    const auto readStartupLog = [&] {
        skipped.clear();
        stages.clear();
        open.clear();
        startupLog = readFile(homePath_ + QStringLiteral("/support/logs/startup-") +
                              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
        for (const QString& line : startupLog.split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(QStringLiteral("] [startup]["));
            if (at < 0) {
                continue;
            }
            const QString rest = line.mid(at + 12);
            const QString level = rest.section(QLatin1Char(']'), 0, 0);
            const QString name = rest.section(QStringLiteral("] "), 1).section(QStringLiteral(" | "), 0, 0);
            if (level == u"stage") {
                stages.append(name);
                open.insert(name);
            } else if (level == u"ok" || level == u"error") {
                open.remove(name);
            } else if (level == u"skipped") {
                skipped.append(name);
                if (notYetBuilt.contains(name)) {
                    open.remove(name);
                }
            }
        }
        return open.isEmpty() && startupLog.contains(QStringLiteral("[startup][ok] services.init"));
    };
    // The notification steps start half a second after the others and may
    // still be running when the home shell is on screen, and the services'
    // closing line follows them.
    test::waitUntil(readStartupLog, 10000);
    EXPECT_TRUE(open.isEmpty()) << QStringList(open.values()).join(u',').toStdString();
    for (const QString& name : skipped) {
        EXPECT_TRUE(notYetBuilt.contains(name)) << name.toStdString() << " was skipped";
    }
    EXPECT_FALSE(skipped.contains(QStringLiteral("media_engine.init")));
    const QStringList order{"media_engine.init", "voice_player.init",     "sqlite3.init",
                            "node_service.init", "register_config.fetch", "im_logger.wire_up"};
    qsizetype previous = -1;
    for (const QString& step : order) {
        const qsizetype at = stages.indexOf(step);
        EXPECT_GT(at, previous) << step.toStdString() << " in " << stages.join(u',').toStdString();
        previous = at;
    }
    EXPECT_TRUE(startupLog.contains(QStringLiteral("[startup][ok] services.init")));
    EXPECT_TRUE(client.quit());
}

}  // namespace
}  // namespace qv
