/*
 * Switches the tabs of the wide home screen, steps its detail pane back on Escape, and passes a
 * request for a second instance or a logout on to the account switcher. Construction publishes the
 * object's own pane controller as the current one and destruction withdraws it. The switcher is
 * looked up at each call, and without one the request ends quietly.
 */
#include "ui/shell/desktop_home_layout_state.h"

#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "ui/kit/page_services.h"
#include "ui/shell/account_switcher.h"

namespace qv::ui {

DesktopHomeLayoutState::DesktopHomeLayoutState(QObject* parent) : DesktopHomeLayoutState(nullptr, parent) {}

DesktopHomeLayoutState::DesktopHomeLayoutState(PageServices* services, QObject* parent)
    : QObject(parent), services_(services) {
    DetailPaneController::setCurrent(&controller_);
}

DesktopHomeLayoutState::~DesktopHomeLayoutState() {
    // Another instance may have published its controller since; clearing without this test would
    // take that one away.
    if (DetailPaneController::current() == &controller_) {
        DetailPaneController::setCurrent(nullptr);
    }
}

void DesktopHomeLayoutState::selectTab(int index) {
    if (index == selectedTab_) {
        return;
    }
    selectedTab_ = index;
    Q_EMIT selectedTabChanged();
    controller_.clear();
}

void DesktopHomeLayoutState::escapePressed() {
    if (controller_.depth() >= 2) {
        controller_.pop();
    } else if (controller_.depth() == 1) {
        controller_.clear();
    }
}

void DesktopHomeLayoutState::openSecondInstance() {
    if (!ChatSdk::isInitialized()) {
        debugConsolePrint(QStringLiteral("[HomeShell] new instance refused: the SDK is not initialised"));
        return;
    }
    const std::shared_ptr<AccountSwitcher> switcher = serviceOf(&PageServices::accountSwitcher, services_, this);
    if (!switcher) {
        return;
    }
    try {
        switcher->launchNewInstance();
    } catch (const std::exception& error) {
        debugConsolePrint(QStringLiteral("[HomeShell] new instance failed: ") + QString::fromUtf8(error.what()));
    }
}

void DesktopHomeLayoutState::logoutToLogin() {
    if (const std::shared_ptr<AccountSwitcher> switcher = serviceOf(&PageServices::accountSwitcher, services_, this)) {
        switcher->logoutToLogin();
    }
}

// 99 gives "99" and 100 gives "99+"; zero and negative counts are printed as they are.
QString BadgeText::of(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

}  // namespace qv::ui
