#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/logging/first_frame_hold.h"
#include "ui/shell/tray_host.h"

namespace qv::ui {

enum class DesktopWindowCloseBehavior { exit = 0, minimizeToTray = 1 };

// What ending the program does.
class ProgramExit {
public:
    virtual ~ProgramExit() = default;
    // The main window, when there is one, goes first.
    virtual void endProgram(QQuickWindow* window) = 0;
};

// The process's: the window closes and the event loop ends.
class ApplicationExit final : public ProgramExit {
public:
    void endProgram(QQuickWindow* window) override;
};

// Until the application's wiring attaches its own, and in the view tests
// that never end the program: ending it does nothing.
class NoProgramExit final : public ProgramExit {
public:
    void endProgram(QQuickWindow*) override {}
};

// Whether a root view has put up its navigator; the close dialog is shown
// over one only.
class RootNavigatorPresence {
public:
    virtual ~RootNavigatorPresence() = default;
    virtual bool rootNavigatorShown() = 0;
};

// The main window's set-up and its close requests. Every initialize sets the
// title to the product name; the first one also sizes it 1200 x 800 centred
// on its screen, with a minimum of 800 x 600, a white background and the
// program's own title bar in place of the system's, and shows and focuses it
// once the first frame may be drawn.
//
// A close request of the window does not close it: it applies the
// remembered choice ("window_close_remember" with "window_close_behavior"),
// or asks through the close dialog, and then either ends the program or
// hides the window to the tray. Where no tray can be put up the window is
// minimised instead, so that it can always be brought back.
class DesktopWindowService : public QObject, public FirstFrameBinding {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell controller's")
    Q_PROPERTY(QObject* dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)

public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 800;
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;
    // The close dialog's answers.
    enum DialogChoice { NoChoice = -1, Exit = 0, MinimizeToTray = 1 };
    Q_ENUM(DialogChoice)

    DesktopWindowService(std::shared_ptr<ProgramExit> exit, std::shared_ptr<RootNavigatorPresence> navigator,
                         QObject* parent = nullptr);
    ~DesktopWindowService() override;

    void setWindow(QQuickWindow* window);
    QQuickWindow* window() const { return window_; }

    QCoro::Task<void> initialize();
    bool setUpDone() const { return setUpDone_; }

    void deferFirstFrame() override;
    void allowFirstFrame() override;
    bool firstFrameDeferred() const { return deferred_; }

    // The view that shows the close dialog; without one, or while no root
    // view has put up its navigator, a close request hides the window
    // without asking.
    QObject* dialogHost() const { return dialogHost_; }
    void setDialogHost(QObject* host);

    QCoro::Task<void> handleCloseRequest();
    // The dialog's end: a choice with its "记住我的选择", or NoChoice when
    // it was closed by its close icon or a tap outside.
    Q_INVOKABLE void closeDialogFinished(int choice, bool remember);
    bool closeDialogShowing() const { return dialogShowing_; }

    void applyCloseBehavior(DesktopWindowCloseBehavior behavior);
    void hideToTray();
    Q_INVOKABLE void showFromTray();
    // Ends the program: no dialog, no logout.
    Q_INVOKABLE void quit();
    bool initTray();
    bool trayInitialised() const { return trayInitialised_; }

    // "exit" and "minimize"; any other text is no behaviour.
    static std::optional<DesktopWindowCloseBehavior> behaviorFromText(const QString& text);
    static QString behaviorText(DesktopWindowCloseBehavior behavior);
    // The value's own name, "DesktopWindowCloseBehavior.minimizeToTray" (for
    // diagnostics; nothing stored or shown uses it).
    static QString behaviorName(DesktopWindowCloseBehavior behavior);

    // What ending the program does, handed once by the application's wiring
    // (the service is the shell controller's, out of its hands).
    void attach(std::shared_ptr<ProgramExit> exit) { exit_ = std::move(exit); }
    // Tests: the tray.
    void setTrayHost(std::unique_ptr<TrayHost> tray) { tray_ = std::move(tray); }

Q_SIGNALS:
    void dialogHostChanged();
    void closeDialogRequested();
    void closeDialogDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWhenReady();

    QPointer<QQuickWindow> window_;
    // The same window as a plain object: its events still arrive while it is
    // being destroyed, when it is no longer a QQuickWindow.
    QPointer<QObject> filtered_;
    QPointer<QObject> dialogHost_;
    bool setUpDone_ = false;
    bool wantShown_ = false;
    bool deferred_ = false;
    bool quitting_ = false;
    bool dialogShowing_ = false;
    bool dialogAnswered_ = false;
    int dialogChoice_ = NoChoice;
    bool dialogRemember_ = false;
    bool trayInitialised_ = false;
    std::unique_ptr<TrayHost> tray_;
    std::shared_ptr<ProgramExit> exit_;
    std::shared_ptr<RootNavigatorPresence> navigator_;
};

}  // namespace qv::ui
