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

QCoro::Task<void> checkSdk() {
    ChatSdk::instance();
    co_return;
}

QCoro::Task<void> nothingToDo() { co_return; }

// A start-up line is a diagnostic: failing to write one never stops start-up.
QCoro::Task<void> quietly(QCoro::Task<void> line) {
    try {
        co_await std::move(line);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Bootstrap] start-up line not written: ") +
                          describeException(std::current_exception()));
    }
}

}  // namespace

Bootstrap::Bootstrap(Deps deps)
    : deps_(std::move(deps)),
      logger_(deps_.logger ? *deps_.logger : StartupLogger::instance()),
      diagnostics_(deps_.diagnostics ? *deps_.diagnostics : StartupDiagnostics::instance()) {
    if (!deps_.sdk) {
        deps_.sdk = std::make_shared<BuiltinSdkWiring>();
    }
}

QCoro::Task<void> Bootstrap::run() {
    if (ran_) {
        co_return;
    }
    ran_ = true;
    auto alive = guard_.token();
    bootStartedAt_ = Clock::instance().monotonicMs();
    deps_.sdk->wire();
    if (deps_.shell) {
        holdFirstFrame(deps_.shell->frameBinding());
    }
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
        if (deps_.shell) {
            deps_.shell->runAppRoot();
        }
    } else if (deps_.shell) {
        deps_.shell->runConsentApp([this, token = guard_.token()] {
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
    if (deps_.shell) {
        ShellHost* shell = deps_.shell;
        // The step may still be writing its stage line when this start-up
        // sequence (and its shell) is gone.
        spawn(runBootStep(
                  QStringLiteral("window_config.init"),
                  [shell, token = guard_.token()] { return token ? shell->initializeWindow() : nothingToDo(); },
                  &logger_),
              QStringLiteral("window_config.init"));
    }
    if (consent) {
        spawn(runBootStepsGuarded(), QStringLiteral("boot steps"));
    }
}

QCoro::Task<bool> Bootstrap::readPrivacyConsent() {
    try {
        auto read = withTimeout(prefsGetBool(kConsentKey), kConsentBoundMs);
        const std::optional<std::optional<bool>> stored = co_await std::move(read);
        co_return stored&&* stored&&** stored;
    } catch (...) {
        const QString error = describeException(std::current_exception());
        spawn(quietly(logger_.warn(QStringLiteral("privacy_agreed.read"), error, currentStackTrace())));
        co_return false;
    }
}

QCoro::Task<void> Bootstrap::runBootStepsGuarded() {
    if (bootStepsStarted_) {
        co_return;
    }
    bootStepsStarted_ = true;
    QString error;
    bool failed = false;
    try {
        auto steps =
            deps_.steps ? deps_.steps->run(bootStartedAt_, checkSdk) : defaultBootSteps(bootStartedAt_, checkSdk);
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
    if (deps_.shell && !deps_.shell->replaceConsentWithLoginPage()) {
        deps_.shell->runAppRoot();
    }
    spawn(acceptConsent(), QStringLiteral("consent acceptance"));
}

QCoro::Task<void> Bootstrap::acceptConsent() {
    try {
        auto store = prefsSetBool(kConsentKey, true);
        co_await std::move(store);
        auto steps = runBootStepsGuarded();
        co_await std::move(steps);
    } catch (...) {
        // Nothing here catches it for good: it is the process's uncaught error.
        reportUncaughtException(std::current_exception(), currentStackTrace());
    }
}

QCoro::Task<void> Bootstrap::defaultBootSteps(qint64 bootStartedAt, BootOperation initDatabaseEngine) {
    if (!steps_) {
        steps_ = std::make_unique<BootSteps>(deps_.parts, &logger_);
    }
    BootOperation initWindow;
    if (deps_.shell) {
        ShellHost* shell = deps_.shell;
        initWindow = [shell, token = guard_.token()] { return token ? shell->initializeWindow() : nothingToDo(); };
    }
    auto steps = steps_->run(bootStartedAt, std::move(initDatabaseEngine), std::move(initWindow));
    co_await std::move(steps);
}

}  // namespace qv
