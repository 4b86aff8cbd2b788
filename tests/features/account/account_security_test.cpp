/*
 * These tests drive the change-password page, the delete-account dialog and the sign-out that
 * follows a deletion. Page checks and the fallback text run against a fake server, while the
 * AccountSecurityTest cases send real requests to the fixture's local server and then read its
 * account records. The last sign-out steps are judged by the process-wide stores and by the pages
 * a fake shell was asked to show. Each runTask has to finish before the expectations read the
 * state it left.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "account_store.h"
#include "features/account/account_fixture.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "features/account/account_file_store.h"
#include "features/account/account_lifecycle.h"
#include "features/account/account_security_states.h"
#include "support/fake_account_server.h"
#include "support/fake_account_shell.h"

namespace qv {
namespace {

using test::runTask;

// The rows follow the order of the checks: missing fields from top to bottom, then length, then
// the two new passwords differing, then new equal to old. Where a row breaks two rules, the
// earlier one must win.
TEST(ChangePasswordChecksTest, TheFirstFailingCheckIsReported) {
    // One character above the upper limit of 64.
    const QString sixtyFive(65, QLatin1Char('x'));
    const struct {
        const char* old;
        const char* fresh;
        const char* confirm;
        std::optional<QString> error;
    } cases[] = {
        {"", "", "", QStringLiteral("请输入旧密码")},
        {"old", "", "", QStringLiteral("请输入新密码")},
        {"old", "abcdef", "", QStringLiteral("请再次输入新密码")},
        {"old", "abcde", "abcdf", QStringLiteral("新密码长度需为 6-64 位")},          // before the equality checks
        {"oldpass", "oldpass", "oldpasz", QStringLiteral("两次输入的新密码不一致")},  // the mismatch first
        {"oldpass", "oldpass", "oldpass", QStringLiteral("新密码不能与旧密码相同")},
        {"oldpass", " newpass ", " newpass ", std::nullopt},
    };
    // A new page for each row, so no field carries over from the row before.
    for (const auto& c : cases) {
        ChangePasswordPageState page(std::make_shared<test::FakeAccountServer>());
        page.setOldPassword(c.old);
        page.setNewPassword(c.fresh);
        page.setConfirmPassword(c.confirm);
        EXPECT_EQ(page.validate(), c.error) << c.fresh;
    }
    ChangePasswordPageState page(std::make_shared<test::FakeAccountServer>());
    // The cut happens in the setter, so 65 characters become 64 before validate() sees them.
    page.setNewPassword(sixtyFive);
    EXPECT_EQ(page.newPassword().size(), 64);  // a pasted longer text is cut
}

class AccountSecurityTest : public test::AccountFixture {};

// One page goes through three submits in a row: refused by the server, refused by the page's own
// check, and accepted. The request count and the error text therefore build on the step before.
TEST_F(AccountSecurityTest, ChangingThePasswordShowsEachOutcomeAndKeepsTheLogin) {
    qint64 id = 0;
    const QString token = createUser("carol", "oldpass1", &id);
    signInHttp(token);
    ChangePasswordPageState page(std::make_shared<SdkAccountServer>());
    QSignalSpy succeeded(&page, &ChangePasswordPageState::succeeded);

    // The new password passes every local check, so only the server can refuse this attempt.
    page.setOldPassword("wrong-old");
    page.setNewPassword("newpass1");
    page.setConfirmPassword("newpass1");
    runTask(page.submit());
    EXPECT_EQ(page.submitError(), QStringLiteral("原密码错误"));  // the server's words
    EXPECT_FALSE(page.isSubmitting());
    // A refused submit keeps what was typed, so the user can correct it.
    EXPECT_EQ(page.oldPassword(), QStringLiteral("wrong-old"));

    page.setOldPassword("oldpass1");
    // Five characters, one below the minimum. The request count stays at 1, from the attempt with
    // the wrong old password.
    page.setNewPassword("short");
    page.setConfirmPassword("short");
    runTask(page.submit());
    EXPECT_EQ(page.submitError(), QStringLiteral("新密码长度需为 6-64 位"));
    EXPECT_EQ(requestsTo("/api/auth/change-password"), 1);  // refused before any request

    // The old password set above is still in the page. The spaces count as part of the new one,
    // and both the request body and the server's record must hold them.
    page.setNewPassword(" newpass1 ");
    page.setConfirmPassword(" newpass1 ");
    runTask(page.submit());
    EXPECT_EQ(succeeded.count(), 1);
    // The length error of the previous submit must be gone after a success.
    EXPECT_EQ(page.submitError(), QString());
    EXPECT_EQ(lastBody("/api/auth/change-password").value("newPassword").toString(), QStringLiteral(" newpass1 "));
    EXPECT_TRUE(server->server().accounts().checkPassword("carol", " newpass1 ").has_value());
    EXPECT_TRUE(server->server().accounts().userForToken(token).has_value());  // this login stays valid
}

TEST_F(AccountSecurityTest, DeletingTheAccountNeedsThePasswordAndSignsOut) {
    qint64 id = 0;
    const QString token = createUser("dave", "secret-1", &id);
    signInHttp(token);
    const auto signOut = std::make_shared<test::FakeAccountSignOut>();
    // The test keeps its own shared pointer to the fake, so this reference stays valid after the
    // dialog is given the other one.
    const int& signOuts = signOut->signOuts;
    DeleteAccountDialogState dialog(std::make_shared<SdkAccountServer>(), signOut);
    QSignalSpy closed(&dialog, &DeleteAccountDialogState::closeRequested);

    // A password of blanks alone counts as empty and is refused without a request.
    dialog.setPassword("   ");
    runTask(dialog.submit());
    EXPECT_EQ(dialog.submitError(), QStringLiteral("请输入密码"));
    EXPECT_EQ(requestsTo("/api/auth/delete-account"), 0);

    // This one does reach the server, whose refusal must leave the dialog open and the account in
    // place.
    dialog.setPassword("wrong");
    runTask(dialog.submit());
    EXPECT_EQ(dialog.submitError(), QStringLiteral("密码错误"));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(server->server().accounts().userById(id).has_value());

    // Unlike the change-password page, the outer spaces go before sending: "  secret-1 " arrives
    // as "secret-1".
    dialog.setPassword("  secret-1 ");
    runTask(dialog.submit());
    EXPECT_EQ(lastBody("/api/auth/delete-account").value("password").toString(), QStringLiteral("secret-1"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(signOuts, 1);
    EXPECT_FALSE(server->server().accounts().userById(id).has_value());
}

TEST_F(AccountSecurityTest, AfterADeletionTheRecordGoesAndOnlyTheLoginPageIsLeft) {
    qint64 id = 0;
    const QString token = createUser("erin", "secret-1", &id);
    signInHttp(token);
    const QString userId = QString::number(id);
    // Local state of a signed-in user, set by hand: the stored user id and the active-session
    // record.
    PreferencesStore::backend().setString(QStringLiteral("userId"), userId);
    SavedAccountsService::instance().recordActiveSession(userId);
    // Without this check the later expectation could pass merely because no record was ever
    // written.
    ASSERT_TRUE(SavedAccountsService::instance().readActiveSessions().contains(userId));
    const auto shell = std::make_shared<test::FakeAccountShell>();

    // NoSessionStore and NoSessionConnection take the places that the database and the socket fill
    // in the window fixture, so neither is needed here.
    runTask(signOutAfterAccountDeletion(
        processAccountLifecycle(std::make_shared<NoSessionStore>(), std::make_shared<NoSessionConnection>()), shell));
    EXPECT_FALSE(SavedAccountsService::instance().readActiveSessions().contains(userId));
    EXPECT_EQ(shell->shown.count(QStringLiteral("login")), 1);
    const std::optional<QString> stored = SecureStorage::instance().readToken();
    // Both an absent token and an empty one count as signed out.
    EXPECT_TRUE(!stored || stored->isEmpty());
}

// The login page's sessions file cannot be written: the session still ends,
// so no token outlives the deleted account.
TEST_F(AccountSecurityTest, AfterADeletionAFailedSessionFileWriteStillSignsOut) {
    qint64 id = 0;
    const QString token = createUser("fay", "secret-1", &id);
    signInHttp(token);
    PreferencesStore::backend().setString(QStringLiteral("userId"), QString::number(id));
    // A folder where the sessions file's lock goes: no update can take it.
    const QString lock = SavedAccountsService::instance().sessionsPath() + QStringLiteral(".lock");
    // A lock file left here would make mkpath fail, since a folder cannot be created over a file.
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(lock));
    const auto shell = std::make_shared<test::FakeAccountShell>();

    runTask(signOutAfterAccountDeletion(
        processAccountLifecycle(std::make_shared<NoSessionStore>(), std::make_shared<NoSessionConnection>()), shell));
    // The folder must go again, or later updates of the sessions file would be blocked too.
    QDir(lock).removeRecursively();
    // The login lives in three places, the secure storage, the HTTP client and the preferences,
    // and each must be empty in spite of the failed write.
    EXPECT_EQ(SecureStorage::instance().readToken(), std::nullopt);
    EXPECT_EQ(ApiClient::instance().token(), std::nullopt);
    EXPECT_EQ(PreferencesStore::backend().getString(QStringLiteral("userId")), std::nullopt);
    EXPECT_EQ(shell->shown, QStringList{QStringLiteral("login")});
}

TEST(ChangePasswordOutcomeTest, AFailureWithoutAMessageGetsThePagesText) {
    auto server = std::make_shared<test::FakeAccountServer>();
    // The lambda captures nothing and takes its arguments by value, so the coroutine never depends
    // on the closure's lifetime.
    server->changePasswordAnswer = [](QString, QString) -> QCoro::Task<QVariantMap> {
        co_return QVariantMap{{"success", false}};
    };
    ChangePasswordPageState page(server);
    // These values pass the page's own checks, so the submit gets as far as the fake's answer.
    page.setOldPassword("a-old-1");
    page.setNewPassword("a-new-1");
    page.setConfirmPassword("a-new-1");
    runTask(page.submit());
    EXPECT_EQ(page.submitError(), QStringLiteral("修改失败，请稍后重试"));
    EXPECT_FALSE(page.isSubmitting());
}

}  // namespace
}  // namespace qv
