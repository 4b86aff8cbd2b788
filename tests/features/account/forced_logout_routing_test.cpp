/*
 * Sends forced logouts through the account wiring while a home shell listens to the same client,
 * and counts what the user would see. Each reason goes from the client through the teardown to the
 * routing, which shows either a warning toast or the update prompt and then requests the login
 * page. Toast, prompt and shell controller are process-wide objects, so the counts are taken per
 * round and the state is put back afterwards.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "features/account/account_lifecycle.h"
#include "features/account/forced_update_prompt.h"
#include "im/ws/ws_client.h"
#include "support/test_support.h"
#include "ui/kit/app_toast.h"
#include "ui/shell/home_shell_state.h"
#include "ui/shell/shell_controller.h"

namespace qv {
namespace {

// The home shell is shown and the account wiring is in place, as in the
// running application: one forced logout must reach the user once.
class ForcedLogoutRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Old preference state is dropped before the scope is set, and the file lies in a
        // temporary home, so values from other tests do not leak in.
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
        ChatSdk::initialize(SdkConfiguration{});
        ui::AppToast::instance().setOverlayAvailable(true);
    }
    void TearDown() override {
        // These objects outlive the fixture, so a toast or prompt left open would still be there
        // for the next test.
        ui::AppToast::instance().dismiss();
        ui::AppToast::instance().setOverlayAvailable(false);
        ForcedUpdatePrompt::instance().dismiss();
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    // The application sends the user this way.
    struct WindowShell : AccountShell {
        void showHomeShell() override {}
        void showLoginPage() override { ui::ShellController::instance().showLoginPage(); }
        void showWarning(QString text) override { ui::AppToast::instance().show(text, ui::AppToast::Warning); }
    };

    test::TempHome home;
    const std::shared_ptr<WindowShell> accountShell = std::make_shared<WindowShell>();
};

TEST_F(ForcedLogoutRoutingTest, OneForcedLogoutGivesOneToastOrPromptAndOneLoginPage) {
    // The third reason packs its fields with "|" between them: the marker, the address, the notes
    // and two flags. It must open the prompt without a toast, so its text column stays empty and
    // is not compared.
    const struct {
        const char* reason;
        int toasts;
        int prompts;
        const char* shown;  // the toast's text
    } cases[] = {
        {"您的账号在其他设备上登录", 1, 0, "您的账号在其他设备上登录"},
        // A server's internal wording is not shown to users.
        {"token invalid or expired", 1, 0, "登录已过期，请重新登录"},
        {"force_update|https://dl.example/q.exe|请更新客户端|true|false", 0, 1, ""},
    };
    for (const auto& c : cases) {
        WsClient ws;
        wireAccount(
            ws, processAccountLifecycle(std::make_shared<NoSessionStore>(), std::make_shared<NoSessionConnection>()));
        routeForcedLogouts(accountShell, ws);
        ui::HomeShellState shell(&ws);
        // This spy is connected after the wiring and the shell. Qt calls direct connections in the
        // order they were made, so when it has counted the reason, the earlier listeners have had
        // their turn.
        QSignalSpy reasons(&ws, &WsClient::forceLogoutEvent);
        QSignalSpy logins(&ui::ShellController::instance(), &ui::ShellController::loginPageRequested);
        QSignalSpy shellPrompts(&shell, &ui::HomeShellState::updatePromptRequested);
        QSignalSpy promptChanges(&ForcedUpdatePrompt::instance(), &ForcedUpdatePrompt::changed);
        const int toastsBefore = ui::AppToast::instance().generation();

        ws.forceLogout(QString::fromUtf8(c.reason));
        // The teardown runs first; every listener has run once the reason
        // is out.
        ASSERT_TRUE(test::waitUntil([&] { return reasons.count() == 1; })) << c.reason;

        // The generation goes on counting across rounds, so the difference gives the toasts of
        // this round alone.
        EXPECT_EQ(ui::AppToast::instance().generation() - toastsBefore, c.toasts) << c.reason;
        if (c.toasts > 0) {
            EXPECT_EQ(ui::AppToast::instance().message(), QString::fromUtf8(c.shown));
            EXPECT_EQ(ui::AppToast::instance().type(), ui::AppToast::Warning);
        }
        EXPECT_EQ(int(promptChanges.count()), c.prompts) << c.reason;
        EXPECT_EQ(ForcedUpdatePrompt::instance().shown(), c.prompts > 0) << c.reason;
        // The shell hears the same logout but must not ask for a prompt of its own, or the user
        // would get two.
        EXPECT_EQ(shellPrompts.count(), 0) << c.reason;
        EXPECT_EQ(logins.count(), 1) << c.reason;
        // The prompt is hidden after its changes were counted, so the next round starts without
        // one.
        ForcedUpdatePrompt::instance().dismiss();
    }
}

}  // namespace
}  // namespace qv
