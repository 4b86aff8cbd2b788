/*
 * Checks the account HTTP operations from both ends: the request body and headers the local server
 * received, and the result map or stored state the client is left with. Most cases use the
 * server's own answers, while script() puts in a chosen reply where a failure or an odd body is
 * needed. Both fixtures sign in a user first, and some tests then sign in another one in its
 * place. Further cases cover the saved passwords after a change and the clearing of the push
 * token, including when the server cannot be reached or the SDK is not initialized.
 */
#include "features/account/account_fixture.h"
#include "features/account/account_file_store.h"
#include "features/account/account_lifecycle.h"
#include "features/account/push_binding_service.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

using test::runTask;

// The account operations besides login and registration need a session.
class AuthApiTest : public test::AccountFixture {
protected:
    void SetUp() override {
        // The base SetUp goes first, since creating the user and signing in need what it sets up.
        AccountFixture::SetUp();
        signInHttp(createUser(QStringLiteral("signedin1"), QStringLiteral("secret12")));
    }
};

TEST_F(AuthApiTest, LoginSendsTheDeviceFieldsAndAnswersTheReplyUnchanged) {
    createUser(QStringLiteral("alice01"), QStringLiteral("secret12"));
    const QVariantMap reply = runTask(loginForResult(QStringLiteral("alice01"), QStringLiteral("secret12")));
    EXPECT_EQ(reply.value("success"), true);
    EXPECT_FALSE(reply.value("token").toString().isEmpty());
    EXPECT_EQ(reply.value("user").toMap().value("username"), QStringLiteral("alice01"));
    const QJsonObject body = lastBody(QStringLiteral("/api/auth/login"));
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also catches a field that was added by accident.
    EXPECT_EQ(body.keys(),
              (QStringList{"clientVersion", "deviceId", "deviceName", "password", "platform", "username"}));
    EXPECT_EQ(body.value("deviceName").toString(), QStringLiteral("FAKE-PC"));
    EXPECT_EQ(body.value("platform").toString(), PlatformInfo::osType());
    EXPECT_FALSE(body.value("deviceId").toString().isEmpty());
    // Sent without the bearer token even while one is set.
    const auto received = server->control().receivedFor(QStringLiteral("/appserver/api/auth/login"));
    // SetUp has signed in a user, so a token was there to be sent and its absence is a real
    // result.
    EXPECT_TRUE(received.last().header("Authorization").isEmpty());
}

// The three rows cover a name cut from 60 to 50 characters, a blank name replaced by a fixed text,
// and outer spaces removed.
TEST_F(AuthApiTest, TheComputerNameIsBoundedAndNeverEmpty) {
    const struct {
        std::string computer;
        QString sent;
    } cases[] = {
        {std::string(60, 'x'), QString(50, QLatin1Char('x'))},
        {"   ", QStringLiteral("Unknown Device")},
        {"  Desk PC ", QStringLiteral("Desk PC")},
    };
    for (const auto& c : cases) {
        // The fake machine's name is changed between logins, so each login has to read it anew.
        home->platform().machine->computer = c.computer;
        // The login need not succeed, as only the body that was sent matters here.
        runTask(loginForResult(QStringLiteral("nobody1"), QStringLiteral("pw")));
        EXPECT_EQ(lastBody(QStringLiteral("/api/auth/login")).value("deviceName").toString(), c.sent);
    }
}

// One rule for every password sent: control characters removed, nothing
// trimmed.
TEST_F(AuthApiTest, EveryOperationSendsThePasswordWithoutControlCharactersAndUntrimmed) {
    // The tab, the delete character and the newline go, while the spaces at both ends stay: what
    // is left is " pass ".
    const QString typed = QStringLiteral(" pa\tss\x7f \n");
    const QString sent = QStringLiteral(" pass ");
    AuthApi api = AuthApi::create();
    // The replies are ignored throughout, as each step looks only at the body its request carried.
    runTask(api.login(QStringLiteral("u"), typed));
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/login")).value("password").toString(), sent);
    runTask(api.registerUser({QStringLiteral("u"), typed, {}, {}, {}, 0, {}}));
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/register")).value("password").toString(), sent);
    // This is not the password of the signed-in account, so the deletion is refused and the
    // account is still there for the password change.
    runTask(api.deleteAccount(typed));
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/delete-account")).value("password").toString(), sent);
    runTask(api.changePassword(typed, typed));
    const QJsonObject change = lastBody(QStringLiteral("/api/auth/change-password"));
    EXPECT_EQ(change.value("oldPassword").toString(), sent);
    EXPECT_EQ(change.value("newPassword").toString(), sent);
}

TEST_F(AuthApiTest, BodiesCarryEveryKeyWithNullForWhatWasNotGiven) {
    runTask(updateMyProfile(
        {std::nullopt, std::nullopt, std::nullopt, QStringLiteral("https://x/a.png"), std::nullopt, 1}));
    const QJsonObject profile = lastBody(QStringLiteral("/api/user/update"));
    // Compares the whole object, so a key left out fails just as a wrong value does. A default
    // QJsonValue is null.
    EXPECT_EQ(profile, (QJsonObject{{"displayName", QJsonValue()},
                                    {"gender", QJsonValue()},
                                    {"bio", QJsonValue()},
                                    {"avatarUrl", "https://x/a.png"},
                                    {"momentsBgUrl", QJsonValue()},
                                    {"momentsVisibility", QJsonValue()}}));
    runTask(AuthApi::create().registerUser({QStringLiteral("bob0001"), QStringLiteral("secret12"), {}, {}, {}, 0, {}}));
    const QJsonObject reg = lastBody(QStringLiteral("/api/auth/register"));
    // A gender of 0 is a given value and is sent as the number, not as null.
    EXPECT_EQ(reg.value("gender"), QJsonValue(0));
    EXPECT_TRUE(reg.contains("inviteCode") && reg.value("inviteCode").isNull());
}

TEST_F(AuthApiTest, FailuresBecomeResultMaps) {
    script("POST", QStringLiteral("/api/auth/login"), 429, R"({"message":"too many"})");
    const QVariantMap limited = runTask(loginForResult(QStringLiteral("u"), QStringLiteral("p")));
    // The full map is compared: the server's message is passed on, and "code" is present with an
    // empty value although the reply had none.
    EXPECT_EQ(limited,
              (QVariantMap{{"success", false}, {"message", "too many"}, {"code", QVariant()}, {"statusCode", 429}}));

    // A body that is not JSON gives no message, so the text is built from the status code.
    script("POST", QStringLiteral("/api/auth/login"), 500, "it broke", "text/plain");
    const QVariantMap broken = runTask(loginForResult(QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_EQ(broken.value("message"), QStringLiteral("服务器错误 500"));
    EXPECT_EQ(broken.value("statusCode"), 500);

    // Valid JSON with status 200 still fails when it is a list and not an object.
    script("POST", QStringLiteral("/api/auth/login"), 200, R"([1,2])");
    const QVariantMap list = runTask(loginForResult(QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_EQ(list.value("success"), false);
    EXPECT_EQ(list.value("message").toString(), QStringLiteral("服务器返回格式异常"));

    // No server of this test listens on that port, so the request fails before there is any
    // status.
    ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:1/appserver"));
    const QVariantMap offline = runTask(loginForResult(QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_EQ(offline.value("success"), false);
    EXPECT_FALSE(offline.value("message").toString().isEmpty());
    // The contains() check is needed, because value() on a missing key also gives a null QVariant.
    EXPECT_TRUE(offline.contains("statusCode") && offline.value("statusCode").isNull());

    // Comes last, since nothing after it could send a request without the SDK. Even then the
    // caller gets a result map with a message.
    ChatSdk::resetForTests();
    const QVariantMap noSdk = runTask(loginForResult(QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_TRUE(noSdk.value("message").toString().startsWith(QStringLiteral("未知错误: ")));
}

// An absent or null flag inside "data" takes a default: visible becomes true in the first row,
// required becomes false in the second. A value of the wrong type keeps the setting as it was. In
// the third row the unreadable "no" also leaves the required flag after it at true, though the
// body says false, while in the fourth row visible is taken before "yes" is met. Without "data"
// nothing changes.
TEST_F(AuthApiTest, RegisterConfigTakesWhatItCanReadAndKeepsTheRest) {
    const struct {
        const char* body;
        bool visible;
        bool required;
    } cases[] = {
        {R"({"data":{"inviteCodeRequired":true}})", true, true},
        {R"({"data":{"inviteCodeVisible":false,"inviteCodeRequired":null}})", false, false},
        {R"({"data":{"inviteCodeVisible":"no","inviteCodeRequired":false}})", false, true},
        {R"({"data":{"inviteCodeVisible":true,"inviteCodeRequired":"yes"}})", true, true},
        {R"({"success":true})", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        RegisterConfig config;
        // The starting values are the opposite of the server's own answer checked at the end, so a
        // kept value can be told from a fetched one.
        config.setInviteCodeVisible(false);
        config.setInviteCodeRequired(true);
        script("GET", QStringLiteral("/api/client/config/register"), 200, c.body);
        runTask(fetchRegisterConfig(&config));
        EXPECT_EQ(config.inviteCodeVisible(), c.visible);
        EXPECT_EQ(config.inviteCodeRequired(), c.required);
    }
    RegisterConfig fresh;
    // The scripted replies have been used by the fetches above, so this request reaches the normal
    // handler.
    runTask(fetchRegisterConfig(&fresh));  // the server's own answer
    EXPECT_TRUE(fresh.inviteCodeVisible());
    EXPECT_FALSE(fresh.inviteCodeRequired());
}

TEST_F(AuthApiTest, FlagTexts) {
    // Only "false" and "0" turn a flag off, whatever the case and the spaces around them. Any
    // other text listed here turns it on, even an empty one or "00".
    for (const char* off : {"false", " FALSE ", "0", " 0"}) {
        EXPECT_FALSE(parseFlagText(QString::fromLatin1(off))) << off;
    }
    for (const char* on : {"true", "", "no", "00", "1"}) {
        EXPECT_TRUE(parseFlagText(QString::fromLatin1(on))) << on;
    }
    // The space is not a control character and stays.
    EXPECT_EQ(stripControlCharacters(QStringLiteral("a\x01\tb\r\n\x7f c")), QStringLiteral("ab c"));
}

// A new password must not leave the old one in the stores the login page
// fills from.
TEST_F(AuthApiTest, AnAcceptedPasswordChangeReplacesTheSavedPasswords) {
    // Signs in a second user in place of the one from SetUp, and keeps the id under which the
    // passwords are saved.
    qint64 id = 0;
    signInHttp(createUser(QStringLiteral("carol01"), QStringLiteral("old-pass1"), &id));
    const QString userId = QString::number(id);
    // The change call below takes no user id, so the signed-in state set up here has to say whose
    // saved password is meant.
    PreferencesStore::backend().setString(QStringLiteral("userId"), userId);
    SavedAccountsService::instance().savePassword(userId, QStringLiteral("old-pass1"));

    // A refused change must leave the saved password alone, as the old one is still valid.
    const QVariantMap refused =
        runTask(changePasswordAndUpdateSaved(QStringLiteral("wrong"), QStringLiteral("new-pass1")));
    EXPECT_EQ(refused.value("success"), false);
    EXPECT_EQ(SavedAccountsService::instance().readPassword(userId), QStringLiteral("old-pass1"));

    // An accepted change replaces an existing entry but does not create one in a store that had
    // none.
    const QVariantMap changed =
        runTask(changePasswordAndUpdateSaved(QStringLiteral("old-pass1"), QStringLiteral("new-pass1")));
    EXPECT_EQ(changed.value("success"), true) << changed.value("message").toString().toStdString();
    EXPECT_EQ(SavedAccountsService::instance().readPassword(userId), QStringLiteral("new-pass1"));
    // A store that held no password for the user gets none.
    EXPECT_FALSE(SavedAccountStore::instance().hasPassword(userId));

    // Where the new one cannot be stored, the old one goes.
    SavedAccountStore::instance().savePassword(userId, QStringLiteral("new-pass1"));
    const auto legacyPath = SavedAccountsService::instance().passwordsPath();
    // Builds a file with one entry from the user id to the Base64 form of "stale": for id 7 it
    // holds {"7":"c3RhbGU="}.
    test::writeBytes(legacyPath, R"({")" + userId.toUtf8() + R"(":")" + QByteArray("stale").toBase64() + R"("})");
    // The platform's store is emptied and then made to fail, so the new password cannot be saved
    // there.
    home->platform().store->entries.clear();
    home->platform().store->failAll = true;
    // The result is false because the new password was not stored, yet the outdated entry must
    // still be removed.
    EXPECT_FALSE(updateSavedPasswordsAfterChange(userId, QStringLiteral("newer")));
    home->platform().store->failAll = false;
    EXPECT_FALSE(test::readJson(legacyPath).object().contains(userId));
}

class PushBindingTest : public test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        signInHttp(createUser(QStringLiteral("signedin1"), QStringLiteral("secret12")));
    }
};

TEST_F(PushBindingTest, ClearingTheTokenAsksTheServerThenForgetsItLocally) {
    // Replaces the login from SetUp, so the request below carries the token of this user.
    signInHttp(createUser(QStringLiteral("dave001"), QStringLiteral("secret12")));
    PushBindingService push;
    // The token is put both in memory and in the preferences, so the test shows that each copy is
    // cleared.
    push.setCachedTokenForTests(QStringLiteral("tok"));
    PreferencesStore::backend().setString(QStringLiteral("apns_device_token"), QStringLiteral("tok"));
    // This platform has no system push: a token is only ever cleared.
    EXPECT_FALSE(push.isPushAvailable());
    runTask(push.clearApnsToken());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/push/apns-token/clear")), 1);
    // Unlike the login request, this one must carry the bearer token.
    EXPECT_FALSE(
        server->control().receivedFor("/appserver/api/push/apns-token/clear").last().header("Authorization").isEmpty());
    EXPECT_TRUE(printed(QStringLiteral("[Push] Token cleared on server")));
    EXPECT_EQ(push.cachedToken(), std::nullopt);
    EXPECT_EQ(PreferencesStore::backend().getString(QStringLiteral("apns_device_token")), std::nullopt);
}

// Clearing works locally even if the server never hears of it. A failed connection stays silent,
// while a missing SDK is printed as an error.
TEST_F(PushBindingTest, OfflineTheTokenIsStillForgottenAndNothingIsLogged) {
    ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:1/appserver"));
    PreferencesStore::backend().setString(QStringLiteral("apns_device_token"), QStringLiteral("tok"));
    PushBindingService push;
    runTask(push.clearApnsToken());
    EXPECT_FALSE(printed(QStringLiteral("[Push]")));
    EXPECT_EQ(PreferencesStore::backend().getString(QStringLiteral("apns_device_token")), std::nullopt);

    // The second call runs without the SDK, and its error must end up in the log and not reach the
    // caller.
    ChatSdk::resetForTests();
    runTask(push.clearApnsToken());
    EXPECT_TRUE(printed(QStringLiteral("[Push] Token clear error: ")));
}

TEST_F(PushBindingTest, BindingQueriesFallBackToTheirDefaults) {
    // The first reply reports a failure and the second a success without data. Both must give the
    // default value: not bound with a count of 0, and an empty map of links.
    script("GET", QStringLiteral("/api/push/relvon/binding-status"), 200, R"({"success":false})");
    script("GET", QStringLiteral("/api/push/relvon/store-links"), 200, R"({"success":true})");
    PushBindingApi api;
    EXPECT_EQ(runTask(api.getBindingStatus()), (QVariantMap{{"bound", false}, {"count", 0}}));
    EXPECT_TRUE(runTask(api.getStoreLinks()).isEmpty());
    // A new script for the same path answers the next query, this time with data to pass on.
    script("GET", QStringLiteral("/api/push/relvon/store-links"), 200,
           R"({"success":true,"data":{"ios":"https://a"}})");
    EXPECT_EQ(runTask(api.getStoreLinks()).value(QStringLiteral("ios")), QStringLiteral("https://a"));
}

}  // namespace
}  // namespace qv
