/*
 * Runs the rendered login and registration pages in a real window against a test server, then
 * checks the stored token, the user's database, the realtime connection and the saved accounts.
 * Tests find items by object name, click or fill them, and wait for the next page to appear, since
 * requests and page changes finish later. Saved accounts and server settings are put in place
 * before load(), because the page reads them as it starts. The last test uses no window: it starts
 * a second process and follows its session through the files both share.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <csignal>

#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "features/account/account_file_store.h"
#include "features/account/account_lifecycle.h"
#include "features/account/forced_update_prompt.h"
#include "features/account/login_page_state.h"
#include "features/account/register_page_state.h"
#include "features/account/auth_api.h"
#include "core/base/clock.h"
#include "im/ws/ws_client.h"
#include "platform/platform.h"
#include "account_store.h"
#include "realtime_server.h"
#include "server/support/server_fixture.h"
#include "support/test_support.h"
#include "account_window_fixture.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/desktop_platform.h"
#include "ui/shell/shell_controller.h"

namespace qv {
namespace {

using test::runTask;

// A window like the application's: the root view with the real login page
// first and a stand-in for the home shell.
const char* kHost = R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
import Quorvane.Account
Window {
    width: 1000; height: 720; visible: true; color: "white"
    Component { id: login; LoginPage {} }
    Component { id: home; Rectangle { objectName: "homePlaceholder"; color: "#EDF3FF" } }
    AppRoot { anchors.fill: parent; firstPage: login; homePage: home }
}
)";

class LoginViewTest : public test::AccountWindowFixture {
protected:
    void load() { test::AccountWindowFixture::load(kHost); }
    // Looks the page up on each call and gives null when no login page is in the window, so a
    // pointer from before a page change should not be kept.
    LoginPageState* state() {
        QQuickItem* page = item(QStringLiteral("loginPage"));
        return page ? qobject_cast<LoginPageState*>(page->property("state").value<QObject*>()) : nullptr;
    }
};

TEST_F(LoginViewTest, FillingAndSubmittingTheRenderedPageOpensTheSession) {
    // One account signed in here before, so the picker shows in the shots.
    SavedAccount earlier;
    earlier.userId = QStringLiteral("900");
    earlier.username = QStringLiteral("demo2");
    earlier.displayName = QStringLiteral("演示用户二");
    earlier.lastLoginAt = QDateTime::currentDateTime();
    SavedAccountsService::instance().upsertAccount(earlier);
    // A fatal failure inside load() would only leave load(); this wrapper ends the test too,
    // before the missing items are used.
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_NE(state(), nullptr);
    EXPECT_EQ(state()->savedAccounts().size(), 1);
    ASSERT_NE(item(QStringLiteral("savedAccountRow_900")), nullptr);
    EXPECT_NE(item(QStringLiteral("networkSettingsButton")), nullptr);
    EXPECT_EQ(item(QStringLiteral("loginVersionText"))->property("text").toString(), QStringLiteral("1.0.0(7)"));
    saveArtefact(QStringLiteral("login_page_wide.png"));
    // At 400 wide the settings button is replaced by its text form. Both are checked because only
    // one of them may exist at a time.
    resize(400, 760);
    EXPECT_EQ(item(QStringLiteral("networkSettingsButton")), nullptr);
    EXPECT_NE(item(QStringLiteral("networkSettingsTextButton")), nullptr);
    saveArtefact(QStringLiteral("login_page_narrow.png"));
    resize(1000, 720);

    // The outer spaces are dropped on the way: the account is saved as "demo1" at the end.
    item(QStringLiteral("loginUsernameField"))->setProperty("text", QStringLiteral(" demo1 "));
    item(QStringLiteral("loginPasswordField"))->setProperty("text", QStringLiteral("demo1234"));
    EXPECT_TRUE(state()->canSubmit());
    click(QStringLiteral("loginButton"));  // the agreement is not ticked yet
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
    // wrongly sent request time to reach the server before its log is checked.
    QTest::qWait(50);
    EXPECT_FALSE(state()->isLoading());
    EXPECT_TRUE(server->control().receivedFor(QStringLiteral("/appserver/api/auth/login")).isEmpty());
    click(QStringLiteral("agreementCheck"));
    // Checked before the second click, since a missed tick would otherwise look like a login that
    // never finishes.
    ASSERT_TRUE(state()->agreementAccepted());
    click(QStringLiteral("loginButton"));

    // The home page appears only after the session has been completed, so the token and the
    // database can be checked right away from here on.
    ASSERT_TRUE(waitFor(QStringLiteral("homePlaceholder")));
    const std::optional<QString> token = SecureStorage::instance().readToken();
    ASSERT_TRUE(token && !token->isEmpty());
    // The token must also have reached the platform's store, not just be readable through
    // SecureStorage.
    EXPECT_EQ(home.platform().store->entries.empty(), false);
    EXPECT_TRUE(ImDatabase::instance().hasUser());
    // The server chooses the id, so the test takes it from the opened database and uses it as the
    // key for the saved password and the active session.
    const QString userId = ImDatabase::instance().currentUserId();
    EXPECT_TRUE(QFile::exists(ImDatabase::instance().resolveDbDir()));
    // The socket authenticates on its own time and may still be connecting when home appears. The
    // exact count after it would reveal a second connection for the same login.
    EXPECT_TRUE(test::waitUntil([] { return WsClient::instance().isAuthenticated(); }));
    EXPECT_EQ(realtime->authenticatedSockets(), 1);
    EXPECT_EQ(SavedAccountsService::instance().readPassword(userId), QStringLiteral("demo1234"));
    EXPECT_EQ(SavedAccountsService::instance().loadAccounts().first().username, QStringLiteral("demo1"));
    EXPECT_TRUE(SavedAccountsService::instance().readActiveSessions().contains(userId));
}

TEST_F(LoginViewTest, PickingASavedAccountFillsTheForm) {
    SavedAccount saved;
    saved.userId = QStringLiteral("77");
    saved.username = QStringLiteral("demo3");
    saved.lastLoginAt = QDateTime::currentDateTime();
    SavedAccountsService::instance().upsertAccount(saved);
    SavedAccountsService::instance().savePassword(QStringLiteral("77"), QStringLiteral("demo1234"));
    ASSERT_NO_FATAL_FAILURE(load());
    // The click lands on the name inside the row, and the row has to react to it. The password is
    // filled by a task, hence the wait; the field checks then show that the page's state reaches
    // the visible inputs.
    click(QStringLiteral("accountName"));
    ASSERT_TRUE(test::waitUntil([&] { return state()->password() == QLatin1String("demo1234"); }));
    EXPECT_EQ(item(QStringLiteral("loginUsernameField"))->property("text").toString(), QStringLiteral("demo3"));
    EXPECT_EQ(item(QStringLiteral("loginPasswordField"))->property("text").toString(), QStringLiteral("demo1234"));
}

// A new user reaches the registration page from the rendered login page's
// link, meets the server's refusal of a wrong invite code, registers, is
// brought back a second later and signs in with the new account.
TEST_F(LoginViewTest, RegisteringFromTheLoginPageThenSigningInReachesTheHomeShell) {
    server->control().registerConfig().inviteCodeRequired = true;
    // The requirement is set on the server and then fetched into the shared RegisterConfig, so the
    // form already knows it when it opens.
    runTask(fetchRegisterConfig());
    ASSERT_TRUE(RegisterConfig::instance().inviteCodeRequired());
    ASSERT_NO_FATAL_FAILURE(load());
    resize(1000, 1200);  // the whole form on screen, its outcome lines included
    {
        // Time stands still in this block, so the success page stays until the test advances the
        // clock and cannot close while it is being checked. The block ends before the sign-in,
        // which runs without the manual clock.
        ManualClock clock;  // the page's close delay
        ScopedClock scoped(&clock);
        click(QStringLiteral("loginRegisterLink"));
        ASSERT_TRUE(waitFor(QStringLiteral("registerPage")));
        // Both pages have an item named agreementCheck, so the login page must be gone before that
        // name is clicked on the registration page.
        settle();
        EXPECT_EQ(item(QStringLiteral("loginPage")), nullptr);
        EXPECT_EQ(item(QStringLiteral("registerVersionText"))->property("text").toString(), QStringLiteral("1.0.0(7)"));
        // Typed with spaces around it, yet the server stores the account as "newbie_7", the name
        // used in the lookups below.
        type(QStringLiteral("registerUsernameField"), QStringLiteral(" newbie_7 "));
        // A required code shows its line as soon as the form is edited.
        ASSERT_TRUE(waitFor(QStringLiteral("registerInviteError")));
        type(QStringLiteral("registerNicknameField"), QStringLiteral("新人"));
        type(QStringLiteral("registerPasswordField"), QStringLiteral("pass1234"));
        type(QStringLiteral("registerConfirmField"), QStringLiteral("pass1234"));
        type(QStringLiteral("registerInviteField"), QStringLiteral("WRONG"));
        click(QStringLiteral("agreementCheck"));
        saveArtefact(QStringLiteral("register_page_wide.png"));
        click(QStringLiteral("registerButton"));
        ASSERT_TRUE(waitFor(QStringLiteral("registerSubmitErrorText")));
        EXPECT_EQ(item(QStringLiteral("registerSubmitErrorText"))->property("text").toString(),
                  QStringLiteral("邀请码无效"));
        // A refused invite code must leave no account behind, or the second attempt would meet a
        // name already taken.
        EXPECT_FALSE(server->server().accounts().findUser(QStringLiteral("newbie_7")));

        // Only the code is typed again: the refusal keeps the other fields and the agreement tick,
        // so the same form can be sent once more.
        type(QStringLiteral("registerInviteField"), QStringLiteral("QUORVANE"));
        click(QStringLiteral("registerButton"));
        ASSERT_TRUE(waitFor(QStringLiteral("registerSuccessText")));
        // The error from the first attempt has to disappear once the second succeeds, so the two
        // outcomes are not shown together.
        EXPECT_EQ(item(QStringLiteral("registerSubmitError")), nullptr);
        const auto created = server->server().accounts().findUser(QStringLiteral("newbie_7"));
        ASSERT_TRUE(created);
        EXPECT_EQ(created->displayName, QStringLiteral("新人"));
        const std::optional<QString> token = SecureStorage::instance().readToken();
        EXPECT_TRUE(!token || token->isEmpty());  // registering signs nobody in
        // Exactly the page's close delay of 1000 ms; the return to the login page follows from
        // this step alone.
        clock.advance(1000);
        ASSERT_TRUE(waitFor(QStringLiteral("loginPage")));
        settle();
        EXPECT_EQ(item(QStringLiteral("registerPage")), nullptr);
    }

    type(QStringLiteral("loginUsernameField"), QStringLiteral("newbie_7"));
    type(QStringLiteral("loginPasswordField"), QStringLiteral("pass1234"));
    // The tick given on the registration page does not carry over. If it did, this click would
    // clear it and the login would not start.
    click(QStringLiteral("agreementCheck"));
    click(QStringLiteral("loginButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("homePlaceholder")));
    // The database is opened under the id of the account just created, written as text, which ties
    // the session to the new user and not to an earlier one.
    EXPECT_EQ(ImDatabase::instance().currentUserId(),
              QString::number(server->server().accounts().findUser(QStringLiteral("newbie_7"))->id));
}

// A further instance started through the platform services is a real,
// detached process: it records its own session, and this instance's login
// page stops offering that account until the process has ended.
TEST(FurtherInstanceTest, AnAccountHeldByAnotherInstanceIsNotOffered) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A started process inherits the environment, so setting the home directory here makes both
    // instances read and write the same account files.
    qputenv("QUORVANE_HOME", root.path().toUtf8());
    // The stop file lies inside the temporary directory and is removed along with it.
    const QString stopFile = root.filePath(QStringLiteral("stop"));
    qputenv("QV_ACCOUNT_TEST_INSTANCE", "held");
    qputenv("QV_ACCOUNT_TEST_STOP", stopFile.toUtf8());
    platform::Platform::setInstance(nullptr);  // the native services: real processes

    // Created after the home directory is set, so that its paths lead into the temporary
    // directory.
    SavedAccountsService picker;
    for (const char* id : {"held", "free"}) {
        SavedAccount a;
        a.userId = QString::fromLatin1(id);
        a.username = a.userId;
        a.lastLoginAt = QDateTime::currentDateTime();
        picker.upsertAccount(a);
    }
    LoginPageState page(
        std::make_shared<SdkAccountServer>(), std::make_shared<ExecutableProgramVersion>(), picker,
        processAccountLifecycle(std::make_shared<NoSessionStore>(), std::make_shared<NoSessionConnection>()),
        std::make_shared<NoAccountShell>());
    page.start();
    // Both accounts are offered at first, which shows that the later drop to one comes from the
    // other process.
    EXPECT_EQ(page.savedAccounts().size(), 2);

    runTask(ui::SystemDesktopShell().launchNewInstance());
    // The child received its copy of the variable when it was launched; clearing it here keeps the
    // role from passing to processes started afterwards.
    qunsetenv("QV_ACCOUNT_TEST_INSTANCE");
    // The launch does not report a process id, and the child needs time to start, so the test
    // waits for its session entry and reads the id from there.
    ASSERT_TRUE(test::waitUntil([&] { return picker.readActiveSessions().contains(QStringLiteral("held")); }));
    const qint64 childPid = picker.readActiveSessions().value(QStringLiteral("held")).toLongLong();
    // An entry with this process's own id would not count as held elsewhere, and the account would
    // stay in the list.
    EXPECT_NE(childPid, QCoreApplication::applicationPid());
    EXPECT_TRUE(picker.isProcessRunning(childPid));
    // The list is a snapshot, so it has to be read again before the other instance's hold shows.
    page.reloadSavedAccounts();
    ASSERT_EQ(page.savedAccountList().size(), 1);
    EXPECT_EQ(page.savedAccountList().first().userId, QStringLiteral("free"));

    // It ends without logging out: the next picker run offers the account again.
    QFile(stopFile).open(QIODevice::WriteOnly);
    // A real process needs time to notice the file and exit, so this wait allows up to ten
    // seconds.
    ASSERT_TRUE(test::waitUntil([&] { return !picker.isProcessRunning(childPid); }, 10000));
    page.reloadSavedAccounts();
    EXPECT_EQ(page.savedAccountList().size(), 2);
    // The child left its entry behind, yet once its process is gone the session no longer counts
    // as active.
    EXPECT_FALSE(picker.readActiveSessions().contains(QStringLiteral("held")));
    qunsetenv("QV_ACCOUNT_TEST_STOP");
    qunsetenv("QUORVANE_HOME");
}

}  // namespace
}  // namespace qv
