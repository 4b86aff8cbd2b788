#include "app/home_shell_wiring.h"

#include "core/base/spawn.h"
#include "features/account/account_lifecycle.h"
#include "features/contacts/friend_facade.h"
#include "features/moments/moment_service.h"
#include "platform/platform.h"
#include "ui/shell/account_switcher.h"
#include "ui/shell/home_badge_sources.h"

namespace qv::app {
namespace {

class FeatureHomeBadges final : public ui::HomeBadgeSources {
public:
    // The facade lives as long as its request.
    QCoro::Task<QVariantMap> friendRequests() override {
        const FriendFacade facade;
        auto loading = facade.pendingRequests();
        co_return co_await std::move(loading);
    }
    QCoro::Task<qint64> momentsUnreadCount() override { return MomentService::instance().getUnreadCount(); }
    QCoro::Task<qint64> latestMomentTimestamp() override { return MomentService::instance().getLatestTimestamp(); }
};

class SessionAccountSwitcher final : public ui::AccountSwitcher {
public:
    void logoutToLogin() override { spawn(confirmLogoutToLogin(), QStringLiteral("logout to login")); }
    void launchNewInstance() override { platform::Platform::instance().launcher().launchInstance(); }
};

}  // namespace

std::shared_ptr<ui::HomeBadgeSources> makeHomeBadgeSources() { return std::make_shared<FeatureHomeBadges>(); }

std::shared_ptr<ui::AccountSwitcher> makeAccountSwitcher() { return std::make_shared<SessionAccountSwitcher>(); }

}  // namespace qv::app
