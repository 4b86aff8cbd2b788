#include "core/boot/process_entry.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "core/boot/crash_reporter_client.h"
#include "core/boot/crash_reporting.h"
#include "core/boot/monitoring_config.h"
#include "core/boot/sdk_wiring.h"
#include "core/boot/startup_file_log.h"
#include "core/logging/breadcrumb.h"
#include "core/logging/error_hooks.h"
#include "core/logging/stack_trace.h"
#include "core/logging/startup_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"

namespace qv {
namespace {

QCoro::Task<void> runSynchronously(std::function<void()> step) {
    step();
    co_return;
}

QCoro::Task<void> nothingToStart() { co_return; }

}  // namespace

void StoredProcessPreferences::scopeToProcess() { PreferencesStore::scopeToProcess(); }

void StoredProcessPreferences::load() { PreferencesStore::loadWithRecovery(); }

ProcessEntry::ProcessEntry(Deps deps) : deps_(std::move(deps)) {
    if (!deps_.sdk) {
        deps_.sdk = std::make_shared<BuiltinSdkWiring>();
    }
    if (!deps_.startupFile) {
        deps_.startupFile = &StartupFileLog::instance();
    }
    if (!deps_.monitoring) {
        deps_.monitoring = &MonitoringConfigService::instance();
    }
    if (!deps_.crashReporter) {
        deps_.crashReporter = &CrashReporterClient::instance();
    }
    if (!deps_.preferences) {
        deps_.preferences = std::make_shared<StoredProcessPreferences>();
    }
}

ProcessEntry::~ProcessEntry() = default;

QCoro::Task<void> ProcessEntry::run() {
    auto alive = guard_.token();
    deps_.sdk->wire();
    deps_.startupFile->attach();

    CrashReporterClient* reporter = deps_.crashReporter;
    setBreadcrumbTarget([reporter](const Breadcrumb& b) { reporter->addBreadcrumb(b); });
    PreferencesStore::setRecoveryLog([](const QString& event, const QString& error, const QString& detail) {
        debugConsolePrint(QStringLiteral("[Prefs] ") + event + QStringLiteral(": ") + error +
                          (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
        spawn(StartupLogger::instance().warn(event, error, currentStackTrace(), detail),
              QStringLiteral("preferences recovery line"));
    });

    auto prefs = initPreferencesAtStart();
    co_await std::move(prefs);
    auto restore = restoreMonitoring();
    co_await std::move(restore);
    if (!alive) {
        co_return;
    }
    spawn(refreshMonitoring(), QStringLiteral("monitoring refresh"));
    installErrorHooks();

    try {
        auto consentRead = readConsentAtEntry();
        const bool consent = co_await std::move(consentRead);
        if (!alive) {
            co_return;
        }
        if (consent) {
            debugConsolePrint(QStringLiteral("[Bootstrap] consent found: starting the crash reporter"));
            appStarted_ = false;
            fallbackTimer_ = Clock::instance().singleShot(kFallbackMs, [this] { onFallback(); });
            crashReporterStarted_ = true;
            auto start = deps_.crashReporter->start(configureCrashReporter, [this] { return launchAppOnce(); });
            co_await std::move(start);
        } else {
            debugConsolePrint(QStringLiteral("[Bootstrap] no consent yet: the crash reporter stays off"));
            auto app = startApplication();
            co_await std::move(app);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (alive) {
            deps_.startupFile->writeFatal(describeException(error), currentStackTrace());
        }
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> ProcessEntry::initPreferencesAtStart() {
    try {
        deps_.preferences->scopeToProcess();
        debugConsolePrint(QStringLiteral("[Bootstrap] preferences of instance slot ") +
                          QString::number(InstanceScope::instance().slot()));
        const std::shared_ptr<ProcessPreferences> preferences = deps_.preferences;
        auto load = withTimeout(runSynchronously([preferences] { preferences->load(); }), kPreferencesBoundMs);
        const bool loaded = co_await std::move(load);
        if (!loaded) {
            deps_.startupFile->writeFatal(QStringLiteral("preferences not loaded within 2 s"), currentStackTrace());
        }
    } catch (...) {
        deps_.startupFile->writeFatal(describeException(std::current_exception()), currentStackTrace());
    }
}

QCoro::Task<void> ProcessEntry::restoreMonitoring() {
    try {
        auto restore = withTimeout(deps_.monitoring->restore(), kMonitoringBoundMs);
        const auto restored = co_await std::move(restore);
        if (!restored) {
            deps_.startupFile->writeFatal(QStringLiteral("monitoring configuration not restored within 2 s"),
                                          currentStackTrace());
        }
    } catch (...) {
        deps_.startupFile->writeFatal(describeException(std::current_exception()), currentStackTrace());
    }
}

QCoro::Task<void> ProcessEntry::refreshMonitoring() {
    auto alive = guard_.token();
    StartupFileLog* file = deps_.startupFile;
    try {
        // Not cancelled at the bound: a late answer is still stored.
        auto refresh = withTimeout(deps_.monitoring->refresh(), kMonitoringBoundMs);
        const auto refreshed = co_await std::move(refresh);
        if (!refreshed && alive) {
            file->writeFatal(QStringLiteral("monitoring configuration refresh did not finish within 2 s"),
                             std::nullopt);
        }
    } catch (...) {
        if (alive) {
            file->writeFatal(describeException(std::current_exception()), currentStackTrace());
        }
    }
}

void ProcessEntry::installErrorHooks() {
    StartupFileLog* file = deps_.startupFile;
    setFrameworkErrorHandler([file](const FrameworkErrorReport& report) {
        file->writeFatal(report.exception,
                         report.stackTrace.isEmpty() ? std::nullopt : std::optional<QString>(report.stackTrace));
        presentFrameworkError(report);
    });
    setUncaughtErrorHandler([file](const QString& error, const QString& trace) {
        file->writeFatal(error, trace);
        return true;
    });
}

QCoro::Task<bool> ProcessEntry::readConsentAtEntry() {
    try {
        ChatSdk::instance();
        auto read = withTimeout(prefsGetBool(QStringLiteral("privacy_agreed")), kConsentBoundMs);
        const std::optional<std::optional<bool>> stored = co_await std::move(read);
        co_return stored&&* stored&&** stored;
    } catch (...) {
        deps_.startupFile->writeFatal(describeException(std::current_exception()), currentStackTrace());
        co_return false;
    }
}

QCoro::Task<void> ProcessEntry::startApplication() {
    appStarted_ = true;
    ++applicationStarts_;
    auto app = deps_.application ? deps_.application->launch() : nothingToStart();
    co_await std::move(app);
}

QCoro::Task<void> ProcessEntry::launchAppOnce() {
    fallbackTimer_.cancel();
    if (appStarted_) {
        co_return;
    }
    auto app = startApplication();
    co_await std::move(app);
}

void ProcessEntry::onFallback() {
    deps_.startupFile->writeFatal(QStringLiteral("the crash reporter did not call the application runner within 8 s; "
                                                 "the application is launched without it"),
                                  std::nullopt);
    if (!appStarted_) {
        spawn(startApplication(), QStringLiteral("application start (fallback)"));
    }
}

}  // namespace qv
