/*
 * Tests how an account session starts and ends, first against recorded steps and then with the
 * real stores, client and database on a local server. The recording variant writes each step into
 * a log, which lets the tests compare the exact order and make single steps fail. A login moves
 * from the reply through credentials, preferences and the user's store to the connection and the
 * saved account. The session tests log in the same way and then end the session by the user's
 * choice, by a server order or directly. One shared check confirms what must be gone, and the two
 * session records show which kind of logout it was.
 */
#include <QSignalSpy>
#include <algorithm>

#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "features/account/account_file_store.h"
#include "features/account/account_fixture.h"
#include "features/account/account_lifecycle.h"
#include "features/account/recording_lifecycle.h"
#include "features/account/forced_update_prompt.h"
#include "im/ws/ws_client.h"
#include "realtime_server.h"
#include "support/fake_account_shell.h"

namespace qv {
namespace {

using test::failing;
using test::RecordingLifecycle;
using test::runTask;

// The token is a QVariant so that tests can also pass an empty text or a number in its place.
QVariantMap loginReply(QVariantMap user, QVariant token = QStringLiteral("tok")) {
    return {{"success", true}, {"token", token}, {"user", user}};
}

class LifecycleTest : public test::AccountFixture {};

TEST_F(LifecycleTest, CompleteLoginRunsItsStepsInOrder) {
    QStringList log;
    const RecordingLifecycle lc(&log);
    const QString id = runTask(lc->completeLogin(
        loginReply({{"id", "42"}, {"username", "alice"}, {"displayName", "Alice"}, {"avatarUrl", "https://a/1.png"}}),
        QStringLiteral("typed"), QStringLiteral("pw\t")));
    EXPECT_EQ(id, QStringLiteral("42"));
    // Credentials come first, the store is switched before the socket connects, and the saved
    // account comes last. The name is the reply's "alice" and not the typed one, and the password
    // keeps its trailing tab because it is not trimmed.
    EXPECT_EQ(log,
              (QStringList{"writeToken:tok", "httpToken:tok", "writeUserId:42", "pref:userId=42", "crashUser:42/alice",
                           "pref:avatarUrl=https://a/1.png", "pref:displayName=Alice", "pref:username=alice",
                           "switchStore:42", "reset", "connect:tok", "saveAccount:42/alice/Alice/https://a/1.png",
                           "savePassword:42/pw\t", "recordSession:42"}));
}

TEST_F(LifecycleTest, MissingProfileFieldsKeepThePreferencesAndFallBackInTheSavedAccount) {
    QStringList log;
    const RecordingLifecycle lc(&log);
    runTask(lc->completeLogin(loginReply({{"id", "7"}, {"displayName", ""}}), QStringLiteral("typed"),
                              QStringLiteral("pw")));
    // An empty or missing field is not written at all, so a value stored earlier survives a reply
    // that lacks it.
    EXPECT_FALSE(log.join('\n').contains("pref:displayName"));
    EXPECT_FALSE(log.join('\n').contains("pref:username"));
    EXPECT_TRUE(log.contains("crashUser:7/(none)"));
    // The missing user name is replaced by the typed one. The empty display name stays empty, and
    // the missing avatar stays null.
    EXPECT_TRUE(log.contains("saveAccount:7/typed//(null)"));
}

TEST_F(LifecycleTest, RepliesThatCannotStartASessionWriteNothing) {
    // The first two replies have no usable token, the next three no usable user map or id; these
    // give a message for the user. A number as token or id is a wrong type and ends in another
    // exception.
    const struct {
        QVariantMap reply;
        const char* loginMessage;  // nullptr: a failure that is not a LoginException
    } cases[] = {
        {loginReply({{"id", "1"}}, QString()), "登录异常：未获取到凭证，请重试"},
        {{{"success", true}, {"user", QVariantMap{{"id", "1"}}}}, "登录异常：未获取到凭证，请重试"},
        {{{"success", true}, {"token", "t"}, {"user", QVariantList{1}}}, "登录异常：未获取到用户信息，请重试"},
        {loginReply({{"username", "x"}}), "登录异常：未获取到用户信息，请重试"},
        {loginReply({{"id", ""}}), "登录异常：未获取到用户信息，请重试"},
        {loginReply({{"id", "1"}}, 12345), nullptr},
        {loginReply({{"id", 99}}), nullptr},
    };
    for (const auto& c : cases) {
        QStringList log;
        const RecordingLifecycle lc(&log);
        try {
            runTask(lc->completeLogin(c.reply, QStringLiteral("u"), QStringLiteral("p")));
            ADD_FAILURE() << "no failure for " << c.loginMessage;
        } catch (const LoginException& e) {
            // The null check stops the test here when a reply with a wrong type raised a
            // LoginException, since there is no expected text to compare.
            ASSERT_NE(c.loginMessage, nullptr) << e.message().toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.loginMessage));
        } catch (const std::exception& e) {
            EXPECT_EQ(c.loginMessage, nullptr) << e.what();
        }
        // An empty log proves that the reply is checked completely before the first write, so a
        // bad reply cannot leave half a session behind.
        EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
    }
    // A hash-shaped user map is taken as well.
    QStringList log;
    const RecordingLifecycle lc(&log);
    // This reply has no "success" entry either, so the login steps depend on the token and the
    // user alone.
    QVariantMap reply{{"token", "t"}, {"user", QVariantHash{{"id", "5"}}}};
    EXPECT_EQ(runTask(lc->completeLogin(reply, QStringLiteral("u"), QStringLiteral("p"))), QStringLiteral("5"));
}

TEST_F(LifecycleTest, PushRegistrationAndBookkeepingNeverFailALogin) {
    test::ConsoleLines console;
    QStringList log;
    const RecordingLifecycle lc(&log);
    lc.push->available = true;
    // Both hooks fail, yet the login must still return the user id. The failures go to the
    // console.
    lc.push->registering = [] { return failing(QStringLiteral("no push")); };
    lc.accounts->saving = [](SavedAccount) { return failing(QStringLiteral("disk full")); };
    EXPECT_EQ(runTask(lc->completeLogin(loginReply({{"id", "1"}}), QStringLiteral("u"), QStringLiteral("p"))),
              QStringLiteral("1"));
    // The push registration is not part of the login's result, so its failure may be reported
    // later and is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return console.contains(QStringLiteral("[AccountLifecycle] 推送注册失败: ")); }));
    EXPECT_TRUE(console.contains(QStringLiteral("[AccountLifecycle] 登录账号保存失败: ")));
    // Recording the session follows saving the account, so it is skipped once the saving has
    // failed.
    EXPECT_FALSE(log.join('\n').contains("recordSession"));

    // A failing step before the bookkeeping is the caller's.
    lc.store->switching = [](QString) { return failing(QStringLiteral("db locked")); };
    EXPECT_THROW(runTask(lc->completeLogin(loginReply({{"id", "1"}}), QStringLiteral("u"), QStringLiteral("p"))),
                 std::runtime_error);
}

TEST_F(LifecycleTest, LogoutRunsEveryStepEvenAfterAFailure) {
    QStringList log;
    const RecordingLifecycle lc(&log);
    lc.accounts->removing = [](QString) { return failing(QStringLiteral("sessions file locked")); };
    lc.preferences->removing = [](QStringList) { return failing(QStringLiteral("prefs file read-only")); };
    // Logout collects failures and returns them instead of throwing. The two failing steps are
    // missing from the log because their hooks were replaced, and the steps around them still run.
    const QStringList failures = runTask(lc->logout(true));
    EXPECT_EQ(failures.size(), 2) << failures.join('\n').toStdString();
    // The user id is read first, while it is still stored, and push is unregistered before the
    // credentials and the HTTP token are cleared.
    EXPECT_EQ(log, (QStringList{"get:userId", "unregisterPush", "clearCredentials", "clearHttpToken", "clearCrashUser",
                                "disconnect", "closeStore"}));

    // Without a stored user no session record is touched.
    log.clear();
    const RecordingLifecycle anonymous(&log);
    // Emptying the stored values removes the user id. The preferences are still cleared, but there
    // is no user whose session record could be removed.
    anonymous.preferences->values.clear();
    EXPECT_TRUE(runTask(anonymous->logout(true)).isEmpty());
    EXPECT_FALSE(log.join('\n').contains("removeSession"));
    EXPECT_TRUE(log.contains("removePrefs:token,userId,avatarUrl,displayName,username"));
}

TEST_F(LifecycleTest, UserInfoIsNormalisedIntoThePreferences) {
    // The keys "name" and "avatar" count as display name and avatar address, and values are
    // trimmed: " 9 " becomes "9". The blank user name is not stored, and the user id also goes
    // into secure storage.
    runTask(persistUserInfo({{"userId", " 9 "}, {"name", " Neo "}, {"avatar", "https://a/n.png"}, {"username", "  "}}));
    auto& prefs = PreferencesStore::backend();
    EXPECT_EQ(prefs.getString("userId"), QStringLiteral("9"));
    EXPECT_EQ(prefs.getString("displayName"), QStringLiteral("Neo"));
    EXPECT_EQ(prefs.getString("avatarUrl"), QStringLiteral("https://a/n.png"));
    EXPECT_EQ(prefs.getString("username"), std::nullopt);
    EXPECT_EQ(SecureStorage::instance().readUserId(), QStringLiteral("9"));

    // The display name is removed first so that a blank one written by mistake would be noticed. A
    // null id must not disturb the call.
    prefs.remove("displayName");
    runTask(persistUserInfo({{"displayName", "   "}, {"id", QVariant()}}));
    EXPECT_EQ(prefs.getString("displayName"), std::nullopt);
}

TEST_F(LifecycleTest, ALegacyUserIdMovesIntoSecureStorageOnce) {
    PreferencesStore::backend().setString(QString::fromLatin1(SecureStorage::kLegacyUserId), QStringLiteral("31"));
    EXPECT_EQ(runTask(loadUserIdWithLegacyMigration()), QStringLiteral("31"));
    EXPECT_EQ(PreferencesStore::backend().getString(QString::fromLatin1(SecureStorage::kLegacyUserId)), std::nullopt);
    EXPECT_EQ(SecureStorage::instance().readUserId(), QStringLiteral("31"));
    // The old preference is gone by now, so the second call has to find the id in secure storage.
    EXPECT_EQ(runTask(loadUserIdWithLegacyMigration()), QStringLiteral("31"));
    ChatSdk::resetForTests();
    // Without an initialized SDK the call throws; it does not return an empty id that could be
    // taken for a signed-out user.
    EXPECT_THROW(runTask(loadUserIdWithLegacyMigration()), ChatSdkStateError);
}

// A signed-in session on the local server with the real stores, the real
// WebSocket client and the user's database file.
class SessionTest : public test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        // The socket server uses the account data of the HTTP server, so a token from the HTTP
        // login is valid on the socket too.
        realtime = std::make_unique<server::RealtimeServer>(server->server().accounts());
        ASSERT_TRUE(realtime->start());
        db = std::make_unique<ImDatabase>();
        ws = std::make_unique<WsClient>(db.get());
        // The store and connection given to the lifecycle refer to the database and client of this
        // fixture, which therefore have to outlive their use.
        lifecycle = processAccountLifecycle(std::make_shared<DatabaseSessionStore>(*db),
                                            std::make_shared<WsSessionConnection>(*ws));
        wireAccount(*ws, lifecycle);
        routeForcedLogouts(shell, *ws);
        ws->disconnect();
        // The address is set while the client is disconnected; the login later opens the socket to
        // it.
        ws->setBaseUrl(realtime->url());
        ForcedUpdatePrompt::instance().dismiss();
    }
    void TearDown() override {
        // The order goes from user to used: the lifecycle refers to the client and the database,
        // and the client holds a plain pointer to the database. The socket server goes before the
        // base fixture, whose account data it uses.
        lifecycle.reset();
        ws.reset();
        // The database is missing when SetUp stopped early because the server did not start.
        if (db) {
            runTask(db->closeForLogout());
        }
        db.reset();
        realtime.reset();
        AccountFixture::TearDown();
    }

    // Logs in the way the login page does and waits for the socket.
    void login() {
        createUser(QStringLiteral("erin001"), QStringLiteral("secret12"), &userNumber);
        userId = QString::number(userNumber);
        const QVariantMap reply = runTask(loginForResult(QStringLiteral("erin001"), QStringLiteral("secret12")));
        ASSERT_EQ(reply.value("success"), true);
        ASSERT_EQ(runTask(lifecycle->completeLogin(reply, QStringLiteral("erin001"), QStringLiteral("secret12"))),
                  userId);
        // The login has filled SavedAccountStore. These two lines put the same account and session
        // into SavedAccountsService, so a test can see from which of the two records a logout
        // removes the session.
        SavedAccountsService::instance().upsertAccount(SavedAccountStore::instance().loadAccounts().first());
        SavedAccountsService::instance().recordActiveSession(userId);
        // The login returns before the socket is authenticated, so this is waited for. The checks
        // after it make sure that expectSignedOut later sees a real change.
        ASSERT_TRUE(test::waitUntil([&] { return ws->isAuthenticated(); }));
        ASSERT_TRUE(db->hasUser());
        ASSERT_TRUE(SecureStorage::instance().readToken().has_value());
    }

    void expectSignedOut() {
        EXPECT_EQ(SecureStorage::instance().readToken(), std::nullopt);
        EXPECT_EQ(SecureStorage::instance().readUserId(), std::nullopt);
        for (const QString& key : sessionPreferenceKeys()) {
            EXPECT_EQ(PreferencesStore::backend().getString(key), std::nullopt) << key.toStdString();
        }
        EXPECT_EQ(ApiClient::instance().token(), std::nullopt);
        EXPECT_FALSE(db->hasUser());
        EXPECT_FALSE(ws->isConnected());
        EXPECT_TRUE(ws->manuallyDisconnected());
        // Exactly one request since the start of the test: the device is unregistered once per
        // logout and not again by a second step.
        EXPECT_EQ(requestsTo(QStringLiteral("/api/push/apns-token/clear")), 1);
        // No logout forgets a saved account.
        EXPECT_EQ(SavedAccountsService::instance().loadAccounts().size(), 1);
        EXPECT_EQ(SavedAccountStore::instance().loadAccounts().size(), 1);
    }

    std::unique_ptr<server::RealtimeServer> realtime;
    std::unique_ptr<ImDatabase> db;
    std::unique_ptr<WsClient> ws;
    std::shared_ptr<AccountLifecycle> lifecycle;
    const std::shared_ptr<test::FakeAccountShell> shell = std::make_shared<test::FakeAccountShell>();
    // This refers into shell, so it has to be declared after it; members are initialized in the
    // order of declaration.
    QStringList& shown = shell->shown;
    qint64 userNumber = 0;
    QString userId;
};

TEST_F(SessionTest, LogoutAndSwitchRemoveBothSessionsAndEndOnTheLoginPage) {
    // A failed ASSERT inside login returns from login alone. This wrapper ends the test as well,
    // so it does not go on without a session.
    ASSERT_NO_FATAL_FAILURE(login());
    // The folder is looked up while the user's database is still open, because the logout closes
    // it.
    const QString dbFile = db->resolveDbDir();
    // An empty list means that no step failed. A logout chosen by the user removes the session
    // from both records, unlike the forced ones below.
    EXPECT_TRUE(runTask(confirmLogoutToLogin(lifecycle, shell)).isEmpty());
    expectSignedOut();
    EXPECT_FALSE(SavedAccountsService::instance().readActiveSessions().contains(userId));
    EXPECT_FALSE(SavedAccountStore::instance().readActiveSessions().contains(userId));
    EXPECT_EQ(shown, QStringList{"login"});
    EXPECT_FALSE(QDir(dbFile).isEmpty());  // the user's file stays
}

TEST_F(SessionTest, AServerOrderedLogoutTearsDownKeepsTheLifecycleSessionAndRefusesReconnects) {
    ASSERT_NO_FATAL_FAILURE(login());
    QSignalSpy reasons(ws.get(), &WsClient::forceLogoutEvent);
    // The pushed order carries no text, so the reason checked below is supplied by the client.
    realtime->pushEvent(userNumber, {{"type", "force_offline"}});
    ASSERT_TRUE(test::waitUntil([&] { return reasons.count() == 1; }));
    EXPECT_EQ(reasons.first().first().toString(), QStringLiteral("您的账号在其他设备上登录"));
    expectSignedOut();
    EXPECT_FALSE(SavedAccountsService::instance().readActiveSessions().contains(userId));
    // A forced logout keeps the session in this record and removes it from the other one, so the
    // two checks must have opposite results.
    EXPECT_TRUE(SavedAccountStore::instance().readActiveSessions().contains(userId));
    EXPECT_EQ(shown, (QStringList{"warning:您的账号在其他设备上登录", "login"}));

    // After a forced logout even an explicit connect must open no socket and plan no retry. The
    // server's count of accepted sockets shows that none arrived.
    const int sockets = realtime->socketsAccepted();
    runTask(ws->connect(QStringLiteral("any")));
    EXPECT_FALSE(ws->reconnectPending());
    EXPECT_EQ(realtime->socketsAccepted(), sockets);

    // A second order finds nothing left and reports its reason again.
    ws->forceLogout(QStringLiteral("again"));
    ASSERT_TRUE(test::waitUntil([&] { return reasons.count() == 2; }));
    EXPECT_EQ(shown.last(), QStringLiteral("login"));
}

TEST_F(SessionTest, AForcedUpdateOpensTheUpdatePrompt) {
    ASSERT_NO_FATAL_FAILURE(login());
    QSignalSpy reasons(ws.get(), &WsClient::forceLogoutEvent);
    // The message contains "|", the mark that separates the fields of a forced-update reason, and
    // has to arrive whole without shifting the flags behind it. The text "0" must count as false.
    realtime->pushEvent(userNumber, {{"type", "force_update"},
                                     {"data", QVariantMap{{"updateUrl", "https://dl.example/q.exe"},
                                                          {"message", "请升级|尽快"},
                                                          {"forceUpdate", true},
                                                          {"inAppUpdate", "0"}}}});
    ASSERT_TRUE(test::waitUntil([&] { return reasons.count() == 1; }));
    const ForcedUpdatePrompt& prompt = ForcedUpdatePrompt::instance();
    EXPECT_TRUE(prompt.shown());
    EXPECT_EQ(prompt.updateUrl(), QStringLiteral("https://dl.example/q.exe"));
    EXPECT_EQ(prompt.notes(), QStringLiteral("请升级|尽快"));
    EXPECT_FALSE(prompt.inAppUpdate());
    EXPECT_TRUE(prompt.forceUpdate());
    // The login page is the one thing the shell shows: the prompt takes the place of the warning.
    EXPECT_EQ(shown, QStringList{"login"});
    expectSignedOut();
}

TEST_F(SessionTest, AnAccountDeletionEndsTheSessionLikeAForcedLogoutWithoutAReason) {
    ASSERT_NO_FATAL_FAILURE(login());
    QSignalSpy reasons(ws.get(), &WsClient::forceLogoutEvent);
    // The teardown is called directly and not through the client, so no reason is signalled and
    // the shell shows nothing. Moving the user to another page is left to the caller.
    EXPECT_TRUE(runTask(forcedLogoutTeardown(lifecycle, QString())).isEmpty());
    expectSignedOut();
    EXPECT_FALSE(SavedAccountsService::instance().readActiveSessions().contains(userId));
    EXPECT_TRUE(SavedAccountStore::instance().readActiveSessions().contains(userId));
    EXPECT_EQ(reasons.count(), 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SessionTest, AUserInfoEventUpdatesTheStoredProfile) {
    ASSERT_NO_FATAL_FAILURE(login());
    // The server answers the client's own request after authentication with
    // the stored account; the pushed event must come after that answer.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto frames = realtime->frames();
        return std::any_of(frames.begin(), frames.end(),
                           [](const auto& frame) { return frame.event.value("type") == "getUserInfo"; });
    }));
    // The name arrives with spaces around it and must be stored trimmed. The event has no user
    // name, so the one from the login must survive.
    realtime->pushEvent(userNumber, {{"type", "userInfo"},
                                     {"data", QVariantMap{{"id", userId}, {"name", " 新名字 "}, {"avatar", ""}}}});
    ASSERT_TRUE(test::waitUntil([] {
        return PreferencesStore::backend().getString(QStringLiteral("displayName")) == QStringLiteral("新名字");
    }));
    EXPECT_EQ(PreferencesStore::backend().getString(QStringLiteral("username")), QStringLiteral("erin001"));
}

// The session files cannot be written: the teardown still removes the
// token and closes the database.
TEST_F(SessionTest, AFailedSessionFileWriteLeavesNoTokenOrOpenDatabase) {
    ASSERT_NO_FATAL_FAILURE(login());
    // A folder where the sessions file's lock goes: no update can take it.
    const QString lock = SavedAccountsService::instance().sessionsPath() + QStringLiteral(".lock");
    // A file left at this path would keep mkpath from creating the folder, so it is removed first.
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(lock));
    test::ConsoleLines console;
    QSignalSpy reasons(ws.get(), &WsClient::forceLogoutEvent);
    realtime->pushEvent(userNumber, {{"type", "auth_failed"}});
    const bool reported = test::waitUntil([&] { return reasons.count() == 1; });
    // The folder is removed before the ASSERT, which may leave the test early, so it does not stay
    // behind after a failure.
    QDir(lock).removeRecursively();
    ASSERT_TRUE(reported);
    // The failed step is named on the console while the logout goes on. The checks below cover
    // steps that must succeed in spite of it.
    EXPECT_TRUE(console.contains(QStringLiteral("[AccountLifecycle] 退出登录步骤失败: removePickerSession")));
    EXPECT_EQ(reasons.first().first().toString(), QStringLiteral("登录已过期，请重新登录"));
    EXPECT_EQ(SecureStorage::instance().readToken(), std::nullopt);
    EXPECT_FALSE(db->hasUser());
    EXPECT_TRUE(ws->manuallyDisconnected());
}

}  // namespace
}  // namespace qv
