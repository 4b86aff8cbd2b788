/*
 * Keeps which root the window runs and relays start-up and login steps to QML as signals. C++ and
 * QML share one instance. The active root registers its navigator, and that pointer tells both the
 * window service and the consent replacement whether there is a root to act on.
 */
#include "ui/shell/shell_controller.h"

#include <QJSEngine>

#include "core/sdk/chat_sdk.h"
#include "ui/kit/detail_pane_navigation.h"

namespace qv::ui {

ShellController& ShellController::instance() {
    static ShellController* controller = new ShellController(nullptr);  // lives for the process
    return *controller;
}

ShellController* ShellController::create(QQmlEngine*, QJSEngine*) {
    // Otherwise the QML engine could take ownership of the object and delete it, while C++ code
    // still refers to it.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

namespace {

// The controller's own navigator, set by the root view that is up.
class ControllerNavigatorPresence final : public RootNavigatorPresence {
public:
    explicit ControllerNavigatorPresence(const ShellController* controller) : controller_(controller) {}
    bool rootNavigatorShown() override { return controller_->navigator() != nullptr; }

private:
    const ShellController* controller_;
};

}  // namespace

// window_ is declared last, so navigator_ already exists when the presence object is given this
// pointer.
ShellController::ShellController(QObject* parent)
    : QObject(parent),
      window_(std::make_shared<NoProgramExit>(), std::make_shared<ControllerNavigatorPresence>(this)) {}

void ShellController::setNavigator(QQuickItem* navigator) {
    if (navigator == navigator_) {
        return;
    }
    navigator_ = navigator;
    setRootNavigatorItem(navigator);
    Q_EMIT navigatorChanged();
}

void ShellController::setRootView(RootView view) {
    if (view == rootView_) {
        return;
    }
    // The old root's navigator goes with it.
    setNavigator(nullptr);
    // The navigator is cleared before the signal, because the new root may register its own while
    // handling it and a later reset would erase that.
    rootView_ = view;
    Q_EMIT rootViewChanged();
}

void ShellController::runAppRoot() {
    ChatSdk::instance();  // the root view needs the SDK: the guard's error otherwise
    setRootView(AppRoot);
}

void ShellController::runConsentApp(std::function<void()> onAccepted) {
    // Stored before the root changes, so that the callback is in place as soon as the consent page
    // can be accepted.
    onAccepted_ = std::move(onAccepted);
    setRootView(ConsentApp);
}

void ShellController::acceptConsent() {
    if (onAccepted_) {
        onAccepted_();
    }
}

bool ShellController::replaceConsentWithLoginPage() {
    // False means that nothing was emitted: without a registered navigator the consent root has no
    // page stack to replace.
    if (rootView_ != ConsentApp || !navigator_) {
        return false;
    }
    Q_EMIT replaceConsentRequested();
    return true;
}

QCoro::Task<void> ShellController::initializeWindow() { return window_.initialize(); }

void ShellController::resetForTests() {
    onAccepted_ = nullptr;
    signedIn_ = false;
    setRootView(NoRoot);
}

void ShellController::showHomeShell() {
    // Comes first, so that if it throws, signedIn_ is unchanged and no home shell is requested.
    ChatSdk::instance();
    signedIn_ = true;
    Q_EMIT homeShellRequested();
}

void ShellController::showLoginPage() {
    signedIn_ = false;
    Q_EMIT loginPageRequested();
}

}  // namespace qv::ui
