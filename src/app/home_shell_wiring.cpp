/*
 * Connects the home shell's interfaces to the features and window objects that do the work. Badge
 * reads go out to the friends and moments features, while account actions come back through an
 * AccountShell that shows pages and warnings. The account switcher joins the two halves of a
 * logout, taking the shell and the lifecycle that the other factories make.
 */
#include "app/home_shell_wiring.h"

#include "core/base/spawn.h"
#include "features/account/account_lifecycle.h"
#include "features/contacts/friend_facade.h"
#include "features/moments/moment_service.h"
#include "platform/platform.h"
#include "ui/kit/app_toast.h"
#include "ui/shell/account_switcher.h"
#include "ui/shell/home_badge_sources.h"
#include "ui/shell/shell_controller.h"

namespace qv::app {
namespace {

class FeatureHomeBadges final : public ui::HomeBadgeSources {
public:
    // The facade lives as long as its request.
    QCoro::Task<QVariantMap> friendRequests() override {
        // Returning the task directly, as the two overrides below do, would destroy this local
        // when the function returns, with the request perhaps still running. Awaiting it here
        // keeps the facade in the coroutine's frame until the answer is in.
        const FriendFacade facade;
        auto loading = facade.pendingRequests();
        co_return co_await std::move(loading);
    }
    // The service is a process-wide instance, so its task can be handed on without a coroutine
    // here.
    QCoro::Task<qint64> momentsUnreadCount() override { return MomentService::instance().getUnreadCount(); }
    QCoro::Task<qint64> latestMomentTimestamp() override { return MomentService::instance().getLatestTimestamp(); }
};

class WindowAccountShell final : public AccountShell {
public:
    void showHomeShell() override { ui::ShellController::instance().showHomeShell(); }
    void showLoginPage() override { ui::ShellController::instance().showLoginPage(); }
    void showWarning(QString text) override { ui::AppToast::instance().show(text, ui::AppToast::Warning); }
};

// Shares ownership of the shell and the lifecycle, so both last at least as long as the switcher.
class SessionAccountSwitcher final : public ui::AccountSwitcher {
public:
    SessionAccountSwitcher(std::shared_ptr<AccountShell> shell, std::shared_ptr<AccountLifecycle> lifecycle)
        : shell_(std::move(shell)), lifecycle_(std::move(lifecycle)) {}
    void logoutToLogin() override {
        // The interface returns void, so the logout is spawned as a task of its own; a return from
        // here does not mean that the user is logged out.
        spawn(confirmLogoutToLogin(lifecycle_, shell_), QStringLiteral("logout to login"));
    }
    void launchNewInstance() override { platform::Platform::instance().launcher().launchInstance(); }

private:
    std::shared_ptr<AccountShell> shell_;
    std::shared_ptr<AccountLifecycle> lifecycle_;
};

}  // namespace

std::shared_ptr<ui::HomeBadgeSources> makeHomeBadgeSources() { return std::make_shared<FeatureHomeBadges>(); }

std::shared_ptr<AccountShell> makeAccountShell() { return std::make_shared<WindowAccountShell>(); }

// The database backs the session store and the client backs the session connection; the lifecycle
// takes them in that order, the reverse of the parameters here.
std::shared_ptr<AccountLifecycle> makeAccountLifecycle(WsClient& ws, ImDatabase& db) {
    return processAccountLifecycle(std::make_shared<DatabaseSessionStore>(db),
                                   std::make_shared<WsSessionConnection>(ws));
}

std::shared_ptr<ui::AccountSwitcher> makeAccountSwitcher(std::shared_ptr<AccountShell> shell,
                                                         std::shared_ptr<AccountLifecycle> lifecycle) {
    return std::make_shared<SessionAccountSwitcher>(std::move(shell), std::move(lifecycle));
}

}  // namespace qv::app
