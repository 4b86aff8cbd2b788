#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>

#include "core/boot/shell_host.h"
#include "ui/shell/desktop_window_service.h"

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// What the start-up sequence shows, as the window's QML sees it: which root
// runs (none, the consent application or the root view), the navigator the
// active root registered (the application's navigator key), and the
// consent's acceptance. Implements the start-up's view of the shell.
class ShellController : public QObject, public ShellHost {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(RootView rootView READ rootView NOTIFY rootViewChanged)
    Q_PROPERTY(QQuickItem* navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(qv::ui::DesktopWindowService* windowService READ windowServicePointer CONSTANT)

public:
    enum RootView { NoRoot, ConsentApp, AppRoot };
    Q_ENUM(RootView)

    static ShellController& instance();
    static ShellController* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the process's instance
    // through create() instead of making its own.
    explicit ShellController(QObject* parent);

    RootView rootView() const { return rootView_; }
    QQuickItem* navigator() const { return navigator_; }
    void setNavigator(QQuickItem* navigator);

    DesktopWindowService& windowService() { return window_; }
    DesktopWindowService* windowServicePointer() { return &window_; }
    void setWindow(QQuickWindow* window) { window_.setWindow(window); }

    // The consent page's "同意".
    Q_INVOKABLE void acceptConsent();

    // After a completed login: the root view's whole page stack replaced by
    // the home shell, which needs the SDK (the guard's error otherwise).
    // After a logout: by the login page.
    Q_INVOKABLE void showHomeShell();
    Q_INVOKABLE void showLoginPage();
    // The home shell was asked for since the last login page: a session is
    // signed in and the pages that need one may open.
    bool signedIn() const { return signedIn_; }

    // ShellHost
    FirstFrameBinding* frameBinding() override { return &window_; }
    void runAppRoot() override;
    void runConsentApp(std::function<void()> onAccepted) override;
    bool replaceConsentWithLoginPage() override;
    QCoro::Task<void> initializeWindow() override;

    // Tests: back to no root.
    void resetForTests();

Q_SIGNALS:
    void rootViewChanged();
    void navigatorChanged();
    // The consent application replaces its consent page by the login page.
    void replaceConsentRequested();
    void homeShellRequested();
    void loginPageRequested();

private:
    void setRootView(RootView view);

    RootView rootView_ = NoRoot;
    bool signedIn_ = false;
    QPointer<QQuickItem> navigator_;
    std::function<void()> onAccepted_;
    DesktopWindowService window_;
};

}  // namespace qv::ui
