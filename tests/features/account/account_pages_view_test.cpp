#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "account_store.h"
#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "features/account/account_file_store.h"
#include "features/account/account_lifecycle.h"
#include "im/ws/ws_client.h"
#include "realtime_server.h"
#include "server/support/server_fixture.h"
#include "support/fake_deep_link_targets.h"
#include "support/test_support.h"
#include "account_window_fixture.h"
#include "ui/kit/app_toast.h"
#include "ui/shell/deep_links.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/shell/home_tab_pages.h"
#include "ui/kit/layout_mode.h"
#include "ui/shell/shell_controller.h"

namespace qv {
namespace {

using test::runTask;

// The application's window: the login page first, the real home shell after
// a login, with the "我" tab holding the account pages.
const char* kAccountPagesHost = R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
import Quorvane.Account
Window {
    width: 1200; height: 800; visible: true; color: "white"
    Component { id: login; LoginPage {} }
    Component { id: home; HomeShell {} }
    AppRoot { anchors.fill: parent; firstPage: login; homePage: home }
}
)";

// Signed in as demo1 through the rendered login page, the "我" tab open.
class AccountPagesViewTest : public test::AccountWindowFixture {
protected:
    void SetUp() override {
        test::AccountWindowFixture::SetUp();
        ui::HomeTabPages::registerPage(3,
                                       QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Account/MeTab.qml")));
        demo = *server->server().accounts().findUser(QStringLiteral("demo1"));
    }
    void load() { test::AccountWindowFixture::load(kAccountPagesHost); }
    void signIn() {
        type(QStringLiteral("loginUsernameField"), QStringLiteral("demo1"));
        type(QStringLiteral("loginPasswordField"), QStringLiteral("demo1234"));
        click(QStringLiteral("agreementCheck"));
        click(QStringLiteral("loginButton"));
        ASSERT_TRUE(waitFor(QStringLiteral("homeShell")));
        ASSERT_TRUE(test::waitUntil([] { return WsClient::instance().isAuthenticated(); }));
    }
    void signInToMeTab(int width = 1200, int height = 800) {
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_NO_FATAL_FAILURE(signIn());
        resize(width, height);
        click(ui::isWideLayout(ui::layoutModeFor(width)) ? QStringLiteral("railTab3") : QStringLiteral("bottomTab3"));
        ASSERT_TRUE(waitFor(QStringLiteral("meTab")));
    }

    int requestsTo(const QString& apiPath) {
        return static_cast<int>(server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath).size());
    }
    ui::DetailPaneController* pane() { return ui::DetailPaneController::current(); }
    QString userId() const { return QString::number(demo.id); }

    server::UserRecord demo;
};

// The settings' device page in the detail pane: this device apart from a
// tablet signed in earlier; ending the tablet's session asks first, then
// the server forgets it and the page reloads to this device alone.
TEST_F(AccountPagesViewTest, DeviceSessionsListsThisDeviceApartAndEndsAnotherAfterAsking) {
    const QString padToken = server->server().accounts().createSession(demo.id, {"dev-pad", "Pad", "android", "1.0+1"});
    ASSERT_NO_FATAL_FAILURE(signInToMeTab());
    click(QStringLiteral("meDeviceSessionsRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("deviceSessionsPage")));
    ASSERT_NE(pane(), nullptr);
    EXPECT_EQ(pane()->depth(), 1);  // in the pane, beside the tab
    EXPECT_NE(item(QStringLiteral("meTab")), nullptr);
    ASSERT_TRUE(waitFor(QStringLiteral("otherDevicesTitle")));
    EXPECT_EQ(item(QStringLiteral("deviceSessionsSpinner")), nullptr);
    EXPECT_NE(item(QStringLiteral("currentDevicesTitle")), nullptr);
    EXPECT_NE(item(QStringLiteral("terminateAllButton")), nullptr);

    QQuickItem* page = item(QStringLiteral("deviceSessionsPage"));
    QObject* state = page->property("state").value<QObject*>();
    const QVariantList others = state->property("otherSessions").toList();
    ASSERT_EQ(others.size(), 1);
    const QString padId = others[0].toMap().value(QStringLiteral("id")).toString();
    const QVariantList current = state->property("currentSessions").toList();
    ASSERT_EQ(current.size(), 1);
    const QString currentId = current[0].toMap().value(QStringLiteral("id")).toString();
    EXPECT_NE(item(QStringLiteral("currentSessionRow_") + currentId), nullptr);
    ASSERT_NE(item(QStringLiteral("otherSessionRow_") + padId), nullptr);
    EXPECT_EQ(item(QStringLiteral("terminateSession_") + currentId), nullptr);  // this device cannot be ended here
    saveArtefact(QStringLiteral("device_sessions_wide.png"));

    // Cancelling sends nothing.
    click(QStringLiteral("terminateSession_") + padId);
    ASSERT_TRUE(waitFor(QStringLiteral("terminateSessionDialogTitle")));
    EXPECT_EQ(textOf(QStringLiteral("terminateSessionDialogText")),
              QStringLiteral("确定要终止 \"Pad\" 上的会话吗？该设备将被强制下线。"));
    click(QStringLiteral("terminateSessionDialogCancel"));
    ASSERT_TRUE(waitFor(QStringLiteral("terminateSessionDialogTitle"), false));
    EXPECT_TRUE(server->server().accounts().userForToken(padToken).has_value());

    click(QStringLiteral("terminateSession_") + padId);
    ASSERT_TRUE(waitFor(QStringLiteral("terminateSessionDialogTitle")));
    click(QStringLiteral("terminateSessionDialogConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("noOtherDevicesText")));
    EXPECT_FALSE(server->server().accounts().userForToken(padToken).has_value());
    EXPECT_EQ(item(QStringLiteral("otherSessionRow_") + padId), nullptr);
    EXPECT_EQ(item(QStringLiteral("terminateAllButton")), nullptr);
    EXPECT_TRUE(WsClient::instance().isAuthenticated());

    click(QStringLiteral("pageBackButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("deviceSessionsPage"), false));
    EXPECT_TRUE(pane()->empty());
}

// On a narrow window the page is a route over the home shell; ending all
// other sessions spares this one.
TEST_F(AccountPagesViewTest, OnNarrowWindowsTheDevicePageIsARouteAndEndingAllOthersSparesThisOne) {
    const QString padToken = server->server().accounts().createSession(demo.id, {"dev-pad", "Pad", "android", "1.0+1"});
    const QString webToken = server->server().accounts().createSession(demo.id, {"dev-web", "Browser", "web", "1.0+1"});
    ASSERT_NO_FATAL_FAILURE(signInToMeTab(420, 800));
    click(QStringLiteral("meDeviceSessionsRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("terminateAllButton")));
    EXPECT_EQ(item(QStringLiteral("homeShell")), nullptr);  // covered by the route
    saveArtefact(QStringLiteral("device_sessions_narrow.png"));
    click(QStringLiteral("terminateAllButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("terminateAllDialogTitle")));
    click(QStringLiteral("terminateAllDialogConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("noOtherDevicesText")));
    EXPECT_FALSE(server->server().accounts().userForToken(padToken).has_value());
    EXPECT_FALSE(server->server().accounts().userForToken(webToken).has_value());
    EXPECT_TRUE(WsClient::instance().isAuthenticated());
    click(QStringLiteral("pageBackButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("meTab")));
}

// The password page in the pane: each outcome with its text, then the
// success dialog; the page leaves the pane, the login stays valid and the
// password the login picker saved follows the change.
TEST_F(AccountPagesViewTest, ChangingThePasswordShowsEachOutcomeAndTheSavedPasswordFollows) {
    ASSERT_NO_FATAL_FAILURE(signInToMeTab());
    ASSERT_EQ(SavedAccountsService::instance().readPassword(userId()), QStringLiteral("demo1234"));
    const std::optional<QString> token = SecureStorage::instance().readToken();
    click(QStringLiteral("meChangePasswordRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("changePasswordPage")));
    EXPECT_EQ(item(QStringLiteral("pageBackButton")), nullptr);  // in the pane: no way back but the pane's

    type(QStringLiteral("oldPasswordRowInput"), QStringLiteral("wrong-old"));
    type(QStringLiteral("newPasswordRowInput"), QStringLiteral("fresh-pass"));
    type(QStringLiteral("confirmPasswordRowInput"), QStringLiteral("fresh-pass"));
    click(QStringLiteral("changePasswordButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("changePasswordError")));
    EXPECT_EQ(textOf(QStringLiteral("changePasswordError")), QStringLiteral("原密码错误"));
    EXPECT_EQ(textOf(QStringLiteral("oldPasswordRowInput")), QStringLiteral("wrong-old"));  // inputs keep their texts

    type(QStringLiteral("oldPasswordRowInput"), QStringLiteral("demo1234"));
    type(QStringLiteral("newPasswordRowInput"), QStringLiteral("short"));
    type(QStringLiteral("confirmPasswordRowInput"), QStringLiteral("short"));
    click(QStringLiteral("changePasswordButton"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return textOf(QStringLiteral("changePasswordError")) == QStringLiteral("新密码长度需为 6-64 位"); }));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/auth/change-password")), 1);  // refused before any request
    saveArtefact(QStringLiteral("change_password_wide.png"));

    type(QStringLiteral("newPasswordRowInput"), QStringLiteral("fresh-pass"));
    type(QStringLiteral("confirmPasswordRowInput"), QStringLiteral("fresh-pass"));
    click(QStringLiteral("changePasswordButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("passwordChangedDialogTitle")));
    EXPECT_EQ(textOf(QStringLiteral("passwordChangedDialogText")),
              QStringLiteral("密码已更新，请妥善保管您的新密码。"));
    EXPECT_EQ(item(QStringLiteral("passwordChangedDialogCancel")), nullptr);  // one action only
    click(QStringLiteral("passwordChangedDialogConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("changePasswordPage"), false));
    EXPECT_TRUE(pane()->empty());
    EXPECT_NE(item(QStringLiteral("desktopHomeLayout")), nullptr);

    EXPECT_TRUE(server->server().accounts().checkPassword(QStringLiteral("demo1"), QStringLiteral("fresh-pass")));
    EXPECT_EQ(SecureStorage::instance().readToken(), token);
    EXPECT_TRUE(server->server().accounts().userForToken(*token).has_value());
    EXPECT_EQ(SavedAccountsService::instance().readPassword(userId()), QStringLiteral("fresh-pass"));
    EXPECT_TRUE(WsClient::instance().isAuthenticated());
}

// The deletion asks twice: the warning, then the password. A blank password
// is refused without a request, a wrong one shows the server's words, the
// right one deletes the account and leaves the login page as the only page.
TEST_F(AccountPagesViewTest, DeletingTheAccountAsksTwiceAndLeavesOnlyTheLoginPage) {
    ASSERT_NO_FATAL_FAILURE(signInToMeTab());
    ASSERT_TRUE(SavedAccountsService::instance().readActiveSessions().contains(userId()));
    click(QStringLiteral("meDeleteAccountRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmAccountDeletionDialogTitle")));
    EXPECT_EQ(textOf(QStringLiteral("confirmAccountDeletionDialogText")),
              QStringLiteral("注销后，您的账户和所有数据将被永久删除，且无法恢复。确定要继续吗？"));
    click(QStringLiteral("confirmAccountDeletionDialogCancel"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmAccountDeletionDialogTitle"), false));
    EXPECT_EQ(item(QStringLiteral("deleteAccountDialogTitle")), nullptr);

    click(QStringLiteral("meDeleteAccountRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmAccountDeletionDialogTitle")));
    click(QStringLiteral("confirmAccountDeletionDialogConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("deleteAccountDialogTitle")));
    type(QStringLiteral("deleteAccountPassword"), QStringLiteral("   "));
    click(QStringLiteral("deleteAccountDialogConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("deleteAccountError")));
    EXPECT_EQ(textOf(QStringLiteral("deleteAccountError")), QStringLiteral("请输入密码"));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/auth/delete-account")), 0);

    type(QStringLiteral("deleteAccountPassword"), QStringLiteral("not-mine"));
    click(QStringLiteral("deleteAccountDialogConfirm"));
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo(QStringLiteral("/api/auth/delete-account")) == 1; }));
    ASSERT_TRUE(
        test::waitUntil([&] { return textOf(QStringLiteral("deleteAccountError")) == QStringLiteral("密码错误"); }));
    saveArtefact(QStringLiteral("delete_account_dialog.png"));
    EXPECT_TRUE(server->server().accounts().findUser(QStringLiteral("demo1")).has_value());
    EXPECT_TRUE(WsClient::instance().isAuthenticated());  // the account stays, and the login

    type(QStringLiteral("deleteAccountPassword"), QStringLiteral(" demo1234 "));  // sent trimmed
    click(QStringLiteral("deleteAccountDialogConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("loginPage")));
    settle();
    EXPECT_EQ(item(QStringLiteral("homeShell")), nullptr);
    EXPECT_EQ(item(QStringLiteral("deleteAccountDialogTitle")), nullptr);
    EXPECT_EQ(ui::ShellController::instance().navigator()->property("depth").toInt(), 1);
    EXPECT_FALSE(server->server().accounts().findUser(QStringLiteral("demo1")).has_value());
    EXPECT_FALSE(SavedAccountsService::instance().readActiveSessions().contains(userId()));
    const std::optional<QString> token = SecureStorage::instance().readToken();
    EXPECT_TRUE(!token || token->isEmpty());
}

// The profile editor: a wide save stays with "保存成功", names reach the
// server without blanks and tags; a narrow save closes the page without a
// toast. Without an upload road the avatar tap changes nothing.
TEST_F(AccountPagesViewTest, SavingTheProfileStripsTheNameAndStaysOnWideClosesOnNarrow) {
    ASSERT_NO_FATAL_FAILURE(signInToMeTab());
    EXPECT_EQ(textOf(QStringLiteral("meDisplayName")), demo.displayName);
    click(QStringLiteral("meProfileCard"));
    ASSERT_TRUE(waitFor(QStringLiteral("editProfilePage")));
    EXPECT_EQ(textOf(QStringLiteral("editProfileNameInput")), demo.displayName);
    click(QStringLiteral("editProfileAvatar"));
    EXPECT_FALSE(ui::AppToast::instance().showing());

    type(QStringLiteral("editProfileNameInput"), QStringLiteral("  <b>新名字</b>  "));
    type(QStringLiteral("editProfileBioInput"), QStringLiteral(" 你好 "));
    // Never chosen: neither segment is lit; 女 is saved as 2, the code the
    // profile card draws as ♀.
    EXPECT_FALSE(item(QStringLiteral("editProfileGender_1"))->property("chosen").toBool());
    EXPECT_FALSE(item(QStringLiteral("editProfileGender_2"))->property("chosen").toBool());
    click(QStringLiteral("editProfileGender_2"));
    EXPECT_TRUE(item(QStringLiteral("editProfileGender_2"))->property("chosen").toBool());
    EXPECT_FALSE(item(QStringLiteral("editProfileGender_1"))->property("chosen").toBool());
    saveArtefact(QStringLiteral("edit_profile_wide.png"));
    click(QStringLiteral("editProfileSaveButton"));
    ASSERT_TRUE(test::waitUntil([] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), QStringLiteral("保存成功"));
    EXPECT_NE(item(QStringLiteral("editProfilePage")), nullptr);
    EXPECT_EQ(server->server().accounts().userById(demo.id)->displayName, QStringLiteral("新名字"));
    EXPECT_EQ(server->server().accounts().userById(demo.id)->gender, 2);
    EXPECT_EQ(PreferencesBackend::instance().getString(QStringLiteral("displayName")), QStringLiteral("新名字"));
    // The user information asked for again reaches the tab.
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("meDisplayName")) == QStringLiteral("新名字"); }));
    ui::AppToast::instance().dismiss();

    // A narrow window: the editor is a route and a save closes it.
    EXPECT_EQ(item(QStringLiteral("pageBackButton")), nullptr);  // in the pane: no way back but the pane's
    pane()->clear();
    resize(420, 800);
    click(QStringLiteral("bottomTab3"));
    click(QStringLiteral("meProfileCard"));
    ASSERT_TRUE(waitFor(QStringLiteral("editProfilePage")));
    EXPECT_EQ(textOf(QStringLiteral("editProfileNameInput")), QStringLiteral("新名字"));
    type(QStringLiteral("editProfileNameInput"), QStringLiteral("窄屏"));
    click(QStringLiteral("editProfileSaveButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("editProfilePage"), false));
    EXPECT_FALSE(ui::AppToast::instance().showing());
    EXPECT_EQ(server->server().accounts().userById(demo.id)->displayName, QStringLiteral("窄屏"));
}

// A call link the program was started with, before anybody signed in: the
// pending call is asked for once, right after the login's authentication;
// a call link while signed in asks at once.
TEST_F(AccountPagesViewTest, AnIncomingCallLinkAtLaunchAsksForThePendingCallOnceSignedIn) {
    struct CallLinkTargets : test::FakeDeepLinkTargets {
        void checkPendingCall() override {
            ui::checkPendingCallWhenAuthenticated(std::make_shared<ui::WsPendingCallConnection>(WsClient::instance()));
        }
    };
    ui::DeepLinkService::instance().attach(std::make_shared<CallLinkTargets>());
    ui::DeepLinkService::instance().setLaunchLink(QStringLiteral("pendrak://call?type=INCOMING_CALL&roomId=r1"));
    ASSERT_NO_FATAL_FAILURE(load());
    const auto checks = [&] { return realtime->framesOfType(QStringLiteral("check_pending_call")).size(); };
    EXPECT_EQ(checks(), 0);
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(test::waitUntil([&] { return checks() == 1; }));

    ui::DeepLinkService::instance().receiveLink(QStringLiteral("tavenmore://call?roomId=r2"));
    ASSERT_TRUE(test::waitUntil([&] { return checks() == 2; }));
    // The next authentication does not ask again for the launch link: the
    // frame sent after it arrives and the count stays.
    QSignalSpy authenticatedAgain(&WsClient::instance(), &WsClient::authSuccessSignal);
    WsClient::instance().forceReconnectNow();
    ASSERT_TRUE(test::waitUntil([&] { return authenticatedAgain.count() >= 1; }));
    const qsizetype before = realtime->framesOfType(QStringLiteral("get_active_sessions")).size();
    WsClient::instance().sendMap({{"type", "get_active_sessions"}});
    ASSERT_TRUE(test::waitUntil(
        [&] { return realtime->framesOfType(QStringLiteral("get_active_sessions")).size() == before + 1; }));
    EXPECT_EQ(checks(), 2);
}

}  // namespace
}  // namespace qv
