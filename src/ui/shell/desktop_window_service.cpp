/*
 * Sets up and shows the main window, decides what closing it means, and hides it to the tray or
 * ends the program. A close event is held back by the event filter and answered later by
 * handleCloseRequest(), from the stored preference or from a dialog that reports through
 * closeDialogFinished(). Both ways end in applyCloseBehavior(). setWindow() has to come before
 * initialize(), which does nothing without a window.
 */
#include "ui/shell/desktop_window_service.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>

#include <qcoro/qcorosignal.h>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/preferences_store.h"

namespace qv::ui {
namespace {
const QString kRememberKey = QStringLiteral("window_close_remember");
const QString kBehaviorKey = QStringLiteral("window_close_behavior");
}  // namespace

void ApplicationExit::endProgram(QQuickWindow* window) {
    if (window) {
        window->close();
    }
    QCoreApplication::quit();
}

DesktopWindowService::DesktopWindowService(std::shared_ptr<ProgramExit> exit,
                                           std::shared_ptr<RootNavigatorPresence> navigator, QObject* parent)
    : QObject(parent), exit_(std::move(exit)), navigator_(std::move(navigator)) {}

DesktopWindowService::~DesktopWindowService() = default;

// The filter leaves the former window before it goes to the new one, so one window at a time has
// its close event held back. Null just detaches.
void DesktopWindowService::setWindow(QQuickWindow* window) {
    if (filtered_) {
        filtered_->removeEventFilter(this);
    }
    window_ = window;
    filtered_ = window;
    if (window) {
        window->installEventFilter(this);
    }
}

QCoro::Task<void> DesktopWindowService::initialize() {
    if (!window_) {
        co_return;
    }
    window_->setTitle(QStringLiteral("Quorvane"));
    // A repeated call refreshes the title only; running on would undo the size and position the
    // user has given the window since.
    if (setUpDone_) {
        co_return;
    }
    window_->setFlags(window_->flags() | Qt::Window | Qt::FramelessWindowHint);
    window_->setColor(Qt::white);
    window_->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
    window_->resize(kWidth, kHeight);
    if (QScreen* screen = window_->screen()) {
        const QRect area = screen->availableGeometry();
        // The area's origin is added because it need not be zero, as on a second screen. An area
        // starting at 100 and 1000 wide would put a window 600 wide at 100 + 400 / 2 = 300.
        window_->setPosition(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
    wantShown_ = true;
    showWhenReady();
    setUpDone_ = true;
}

void DesktopWindowService::deferFirstFrame() { deferred_ = true; }

void DesktopWindowService::allowFirstFrame() {
    deferred_ = false;
    showWhenReady();
}

// The window appears once initialize() has asked for it and no deferral stands, whichever comes
// last; both initialize() and allowFirstFrame() therefore end up here.
void DesktopWindowService::showWhenReady() {
    if (!window_ || !wantShown_ || deferred_) {
        return;
    }
    window_->show();
    window_->requestActivate();
}

bool DesktopWindowService::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == filtered_.data() && !quitting_) {
        // The answer may need a dialog, so the event is refused at once and the decision runs on
        // its own. Once quitting_ is set the close event passes through.
        event->ignore();
        spawn(handleCloseRequest(), QStringLiteral("window close request"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopWindowService::setDialogHost(QObject* host) {
    if (host == dialogHost_) {
        return;
    }
    dialogHost_ = host;
    Q_EMIT dialogHostChanged();
}

// Unknown text gives no behaviour, and so does the empty text used when nothing is stored. These
// words must match the ones behaviorText() writes.
std::optional<DesktopWindowCloseBehavior> DesktopWindowService::behaviorFromText(const QString& text) {
    if (text == QLatin1String("exit")) {
        return DesktopWindowCloseBehavior::exit;
    }
    if (text == QLatin1String("minimize")) {
        return DesktopWindowCloseBehavior::minimizeToTray;
    }
    return std::nullopt;
}

QString DesktopWindowService::behaviorText(DesktopWindowCloseBehavior behavior) {
    return behavior == DesktopWindowCloseBehavior::exit ? QStringLiteral("exit") : QStringLiteral("minimize");
}

// Not the stored form: behaviorFromText() does not understand these names.
QString DesktopWindowService::behaviorName(DesktopWindowCloseBehavior behavior) {
    return QStringLiteral("DesktopWindowCloseBehavior.") +
           (behavior == DesktopWindowCloseBehavior::exit ? QStringLiteral("exit") : QStringLiteral("minimizeToTray"));
}

QCoro::Task<void> DesktopWindowService::handleCloseRequest() {
    // A second request while the dialog is up is answered by that dialog.
    if (dialogShowing_) {
        co_return;
    }
    const std::optional<bool> remember = co_await prefsGetBool(kRememberKey);
    const std::optional<QString> stored = co_await prefsGetString(kBehaviorKey);
    const auto storedBehavior = behaviorFromText(stored.value_or(QString()));
    // Both are needed: a remembered flag with an unreadable behaviour still leads to the dialog.
    if (remember.value_or(false) && storedBehavior) {
        applyCloseBehavior(*storedBehavior);
        co_return;
    }
    // With nobody to show the dialog, hiding is chosen since it keeps the program running.
    if (!dialogHost_ || !navigator_->rootNavigatorShown()) {
        hideToTray();
        co_return;
    }
    QPointer<DesktopWindowService> self(this);
    dialogShowing_ = true;
    dialogAnswered_ = false;
    Q_EMIT closeDialogRequested();
    // A handler may answer within the emit above. closeDialogDone has then already fired, and
    // waiting for it now would never end.
    if (!dialogAnswered_) {
        co_await qCoro(this, &DesktopWindowService::closeDialogDone);
    }
    if (!self) {
        co_return;
    }
    dialogShowing_ = false;
    // Copied before the writes below suspend: with dialogShowing_ down, another close request
    // could open a new dialog and overwrite the member.
    const int choice = dialogChoice_;
    // A dialog dismissed without a choice hides the window, and its remember tick is not stored.
    auto behavior = DesktopWindowCloseBehavior::minimizeToTray;
    if (choice != NoChoice) {
        behavior = choice == Exit ? DesktopWindowCloseBehavior::exit : DesktopWindowCloseBehavior::minimizeToTray;
        if (dialogRemember_) {
            // The writes are awaited before the behaviour is applied, as an exit would end the
            // program.
            co_await prefsSetBool(kRememberKey, true);
            co_await prefsSetString(kBehaviorKey, behaviorText(behavior));
            if (!self) {
                co_return;
            }
        }
    }
    applyCloseBehavior(behavior);
}

void DesktopWindowService::closeDialogFinished(int choice, bool remember) {
    // Only the first answer to a dialog that is up counts; late or repeated ones are ignored.
    if (!dialogShowing_ || dialogAnswered_) {
        return;
    }
    dialogAnswered_ = true;
    // Any other number from the dialog is treated as no choice.
    dialogChoice_ = (choice == Exit || choice == MinimizeToTray) ? choice : NoChoice;
    dialogRemember_ = remember;
    Q_EMIT closeDialogDone();
}

void DesktopWindowService::applyCloseBehavior(DesktopWindowCloseBehavior behavior) {
    if (behavior == DesktopWindowCloseBehavior::exit) {
        quit();
    } else {
        hideToTray();
    }
}

bool DesktopWindowService::initTray() {
    // Only success is kept, so after a failure the next call tries again with the same tray host.
    if (trayInitialised_) {
        return true;
    }
    if (!tray_) {
        tray_ = TrayHost::createSystem();
    }
    try {
        const QString tooltip = window_ ? window_->title() : QStringLiteral("Quorvane");
        trayInitialised_ = tray_->setUp(tooltip, TrayHost::Actions{[this] { showFromTray(); }, [this] { quit(); }});
    } catch (const std::exception& error) {
        debugConsolePrint(QStringLiteral("[DesktopWindowService] tray init failed: ") +
                          QString::fromUtf8(error.what()));
        trayInitialised_ = false;
    }
    return trayInitialised_;
}

void DesktopWindowService::hideToTray() {
    const bool tray = initTray();
    if (!window_) {
        return;
    }
    if (tray) {
        window_->hide();
    } else {
        // Without a tray icon a hidden window could not be brought back.
        window_->showMinimized();
    }
}

void DesktopWindowService::showFromTray() {
    if (!window_) {
        return;
    }
    // A minimised window still counts as visible, so its state has to be reset; one hidden to the
    // tray just needs showing.
    if (window_->visibility() == QWindow::Minimized) {
        window_->showNormal();
    } else {
        window_->show();
    }
    window_->raise();
    window_->requestActivate();
}

void DesktopWindowService::quit() {
    // Set before the exit closes the window, or the event filter would hold that close back as
    // well.
    quitting_ = true;
    exit_->endProgram(window_);
}

}  // namespace qv::ui
