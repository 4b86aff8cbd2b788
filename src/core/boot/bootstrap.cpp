/*
 * Takes the process from its entry to the first view, then on to the background boot.
 * Bootstrap::run wires the SDK, holds the first frame, reads the stored consent and shows the root
 * view or the consent page; the boot steps follow at once with consent, otherwise after
 * onPrivacyConsentAccepted. The flags ran_, accepted_ and bootStepsStarted_ let each stage happen
 * once. Since run may resume after its object is gone, it checks a life token after its awaits
 * before touching members.
 */
#include "core/boot/bootstrap.h"

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "core/boot/sdk_wiring.h"
#include "core/boot/shell_host.h"
#include "core/logging/error_hooks.h"
#include "core/logging/file_sink.h"
#include "core/logging/first_frame_hold.h"
#include "core/logging/im_logger.h"
#include "core/logging/stack_trace.h"
#include "core/logging/startup_diagnostics.h"
#include "core/logging/startup_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv {
namespace {

const QString kConsentKey = QStringLiteral("privacy_agreed");

// Passed to the boot steps as the database engine's operation. Being a coroutine, it delivers a
// throw from the SDK call to whoever awaits the task.
QCoro::Task<void> checkSdk() {
    ChatSdk::instance();
    co_return;
}

// Gives the window lambdas a finished task to return once their owner is gone.
QCoro::Task<void> nothingToDo() { co_return; }

// A start-up line is a diagnostic: failing to write one never stops start-up.
QCoro::Task<void> quietly(QCoro::Task<void> line) {
    try {
        co_await std::move(line);
    } catch (...) {
        // Goes to the debug console because the start-up log is what has just failed.
        debugConsolePrint(QStringLiteral("[Bootstrap] start-up line not written: ") +
                          describeException(std::current_exception()));
    }
}

}  // namespace

BootStepSequence::BootStepSequence(BootParts parts, ShellHost& shell, StartupLogger& logger)
    : steps_(std::move(parts), &logger), shell_(shell) {}

QCoro::Task<void> BootStepSequence::run(qint64 bootStartedAt, BootOperation initDatabaseEngine) {
    ShellHost* shell = &shell_;
    // The step runs later, so the lambda holds the shell's address and a life token instead of
    // this; a dead token means the shell is not touched.
    BootOperation initWindow = [shell, token = guard_.token()] {
        return token ? shell->initializeWindow() : nothingToDo();
    };
    auto steps = steps_.run(bootStartedAt, std::move(initDatabaseEngine), std::move(initWindow));
    co_await std::move(steps);
}

Bootstrap::Bootstrap(ShellHost& shell, std::shared_ptr<SdkWiring> sdk, std::shared_ptr<BootSequence> steps,
                     StartupLogger& logger, StartupDiagnostics& diagnostics)
    : shell_(shell), sdk_(std::move(sdk)), steps_(std::move(steps)), logger_(logger), diagnostics_(diagnostics) {}

QCoro::Task<void> Bootstrap::run() {
    // A second call completes at once and does not wait for the first run to finish.
    if (ran_) {
        co_return;
    }
    ran_ = true;
    auto alive = guard_.token();
    bootStartedAt_ = Clock::instance().monotonicMs();
    sdk_->wire();
    // The hold lasts until the consent read has answered, so which view to show is known before
    // the frame is released.
    holdFirstFrame(shell_.frameBinding());
    // Not awaited: slow diagnostics run beside the start and are cut at 2000 ms.
    spawn(withTimeout(diagnostics_.initialize(), kDiagnosticsBoundMs), QStringLiteral("startup diagnostics"));
    logger_.installErrorHooks();

    ChatSdk::instance();
    auto consentRead = readPrivacyConsent();
    const bool consent = co_await std::move(consentRead);
    if (!alive) {
        co_return;
    }
    releaseFirstFrame();
    if (consent) {
        shell_.runAppRoot();
    } else {
        // The page keeps this callback, so it tests the token before calling back into the
        // bootstrap.
        shell_.runConsentApp([this, token = guard_.token()] {
            if (token) {
                onPrivacyConsentAccepted();
            }
        });
    }
    auto runApp = quietly(logger_.ok(QStringLiteral("run_app")));
    co_await std::move(runApp);
    if (!alive) {
        co_return;
    }
    ShellHost* shell = &shell_;
    // The step may still be writing its stage line when this start-up
    // sequence (and its shell) is gone.
    spawn(runBootStep(
              QStringLiteral("window_config.init"),
              [shell, token = guard_.token()] { return token ? shell->initializeWindow() : nothingToDo(); }, &logger_),
          QStringLiteral("window_config.init"));
    // Without consent nothing more starts here; acceptConsent runs the steps later.
    if (consent) {
        spawn(runBootStepsGuarded(), QStringLiteral("boot steps"));
    }
}

QCoro::Task<bool> Bootstrap::readPrivacyConsent() {
    try {
        auto read = withTimeout(prefsGetBool(kConsentKey), kConsentBoundMs);
        // The outer optional is empty when the 2000 ms bound passed, the inner one when nothing is
        // stored. Only a stored true answers true; a timeout, a missing entry and a stored false
        // all lead to the consent page.
        const std::optional<std::optional<bool>> stored = co_await std::move(read);
        co_return stored&&* stored&&** stored;
    } catch (...) {
        const QString error = describeException(std::current_exception());
        // A failed read counts as no consent, and the warning is spawned so that writing it does
        // not delay the first view.
        spawn(quietly(logger_.warn(QStringLiteral("privacy_agreed.read"), error, currentStackTrace())));
        co_return false;
    }
}

QCoro::Task<void> Bootstrap::runBootStepsGuarded() {
    if (bootStepsStarted_) {
        co_return;
    }
    // Set before the first await, so a second caller arriving while the steps run returns
    // immediately.
    bootStepsStarted_ = true;
    // C++ forbids co_await inside a catch handler, so the failure is carried out of it in these
    // two variables and logged below.
    QString error;
    bool failed = false;
    try {
        auto steps = steps_->run(bootStartedAt_, checkSdk);
        co_await std::move(steps);
    } catch (...) {
        failed = true;
        error = describeException(std::current_exception());
    }
    if (failed) {
        auto line = quietly(logger_.error(QStringLiteral("desktop_background_init"), error, currentStackTrace(), true));
        co_await std::move(line);
    }
}

void Bootstrap::onPrivacyConsentAccepted() {
    // A second tap while the page is leaving must not store twice nor start
    // a second boot.
    if (accepted_) {
        return;
    }
    accepted_ = true;
    // The page changes before the consent is stored, so the user does not wait for the write. When
    // the page cannot be replaced, the root view is started instead.
    if (!shell_.replaceConsentWithLoginPage()) {
        shell_.runAppRoot();
    }
    spawn(acceptConsent(), QStringLiteral("consent acceptance"));
}

QCoro::Task<void> Bootstrap::acceptConsent() {
    try {
        // The boot steps begin only after this write succeeds; a throw from it skips them and is
        // reported below.
        auto store = prefsSetBool(kConsentKey, true);
        co_await std::move(store);
        auto steps = runBootStepsGuarded();
        co_await std::move(steps);
    } catch (...) {
        // Nothing here catches it for good: it is the process's uncaught error.
        reportUncaughtException(std::current_exception(), currentStackTrace());
    }
}

}  // namespace qv
