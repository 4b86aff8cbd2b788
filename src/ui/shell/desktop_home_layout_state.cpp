#include "ui/shell/desktop_home_layout_state.h"

#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "ui/shell/home_shell_hooks.h"

namespace qv::ui {

DesktopHomeLayoutState::DesktopHomeLayoutState(QObject* parent) : QObject(parent) {
    DetailPaneController::setCurrent(&controller_);
}

DesktopHomeLayoutState::~DesktopHomeLayoutState() {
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
    const auto& launch = HomeShellHooks::instance().launchNewInstance;
    if (!launch) {
        return;
    }
    try {
        launch();
    } catch (const std::exception& error) {
        debugConsolePrint(QStringLiteral("[HomeShell] new instance failed: ") + QString::fromUtf8(error.what()));
    }
}

void DesktopHomeLayoutState::logoutToLogin() {
    if (const auto& logout = HomeShellHooks::instance().logoutToLogin) {
        logout();
    }
}

QString BadgeText::of(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

}  // namespace qv::ui
