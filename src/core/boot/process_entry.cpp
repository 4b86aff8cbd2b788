/*
 * Takes a process from SDK wiring to the launched application. The preferences and monitoring
 * steps write their own failures to the start-up file and do not throw, so the start goes on
 * without them. The consent then chooses the route: the crash reporter calls launchAppOnce(), with
 * onFallback() as a second way in, or run() calls startApplication() directly. The two reporter
 * routes share appStarted_, which keeps the second one from launching again.
 */
#include "core/boot/process_entry.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "core/boot/crash_reporter_client.h"
#include "core/boot/crash_reporting.h"
#include "core/boot/monitoring_config.h"
#include "core/boot/sdk_wiring.h"
#include "core/boot/startup_file_log.h"
#include "core/logging/error_hooks.h"
#include "core/logging/im_logger.h"
#include "core/logging/sdk_logger.h"
#include "core/logging/stack_trace.h"
#include "core/logging/startup_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"

namespace qv {
namespace {

// Wraps a plain call in a task so that withTimeout() can take it. An exception from the step is
// kept in the task and comes out where the task is awaited.
QCoro::Task<void> runSynchronously(std::function<void()> step) {
    step();
    co_return;
}

}  // namespace

void StoredProcessPreferences::scopeToProcess() { PreferencesStore::scopeToProcess(); }

void StoredProcessPreferences::load() { PreferencesStore::loadWithRecovery(*recoveryLog_); }

// The console line is written at once. The start-up log's line is a task, which this plain
// function cannot await, so it is spawned; the stack trace is still taken here, at the point of
// the call.
void StartupPreferencesRecoveryLog::warn(const QString& event, const QString& error, const QString& detail) {
    ConsolePreferencesRecoveryLog().warn(event, error, detail);
    spawn(startupLogger_.warn(event, error, currentStackTrace(), detail), QStringLiteral("preferences recovery line"));
}

// The application, start-up file, monitoring service and crash reporter are held by reference and
// must outlive the entry; the wiring and the preferences are shared.
ProcessEntry::ProcessEntry(std::shared_ptr<SdkWiring> sdk, ApplicationLaunch& application, StartupFileLog& startupFile,
                           MonitoringConfigService& monitoring, CrashReporterClient& crashReporter,
                           std::shared_ptr<ProcessPreferences> preferences)
    : sdk_(std::move(sdk)),
      application_(application),
      startupFile_(startupFile),
      monitoring_(monitoring),
      crashReporter_(crashReporter),
      preferences_(std::move(preferences)) {}

ProcessEntry::~ProcessEntry() {
    // The loggers live on after the entry, its reporter may not (a test's):
    // later warnings are no one's breadcrumbs.
    if (breadcrumbsAttached_) {
        const std::shared_ptr<BreadcrumbTarget> none = std::make_shared<NoBreadcrumbTarget>();
        ImLogger::instance().attach(none);
        SdkLogger::instance().attach(none);
    }
}

QCoro::Task<void> ProcessEntry::run() {
    // Tells after a wait whether the entry still exists. It is a local of the coroutine, so it can
    // be read even when the members cannot.
    auto alive = guard_.token();
    sdk_->wire();
    startupFile_.attach();

    // Both loggers exist before this (made on first use); from here their
    // warnings and errors also become the reporter's breadcrumbs.
    const auto breadcrumbs = std::make_shared<CrashReporterBreadcrumbs>(crashReporter_);
    ImLogger::instance().attach(breadcrumbs);
    SdkLogger::instance().attach(breadcrumbs);
    breadcrumbsAttached_ = true;

    auto prefs = initPreferencesAtStart();
    co_await std::move(prefs);
    auto restore = restoreMonitoring();
    co_await std::move(restore);
    if (!alive) {
        co_return;
    }
    // Spawned, so that the application start does not wait for the network, and only after the
    // restore step, because both set the service's current configuration.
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
            // The flag and the timer are set before the reporter starts, because launchAppOnce()
            // cancels the timer and reads the flag. Armed later, the timer could miss that cancel
            // and still fire after a normal launch.
            appStarted_ = false;
            fallbackTimer_ = Clock::instance().singleShot(kFallbackMs, [this] { onFallback(); });
            crashReporterStarted_ = true;
            auto start = crashReporter_.start(configureCrashReporter, [this] { return launchAppOnce(); });
            co_await std::move(start);
        } else {
            debugConsolePrint(QStringLiteral("[Bootstrap] no consent yet: the crash reporter stays off"));
            auto app = startApplication();
            co_await std::move(app);
        }
    } catch (...) {
        // The fallback timer is not cancelled here: if the reporter failed before calling the
        // runner, the fallback can still launch the application while the entry lives.
        const std::exception_ptr error = std::current_exception();
        if (alive) {
            startupFile_.writeFatal(describeException(error), currentStackTrace());
        }
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> ProcessEntry::initPreferencesAtStart() {
    try {
        // Scoping comes before loading, so that the load works on this instance's slot.
        preferences_->scopeToProcess();
        debugConsolePrint(QStringLiteral("[Bootstrap] preferences of instance slot ") +
                          QString::number(InstanceScope::instance().slot()));
        // The step holds its own shared pointer, so the preferences object stays alive for the
        // load whatever happens to the entry.
        const std::shared_ptr<ProcessPreferences> preferences = preferences_;
        auto load = withTimeout(runSynchronously([preferences] { preferences->load(); }), kPreferencesBoundMs);
        const bool loaded = co_await std::move(load);
        if (!loaded) {
            startupFile_.writeFatal(QStringLiteral("preferences not loaded within 2 s"), currentStackTrace());
        }
    } catch (...) {
        startupFile_.writeFatal(describeException(std::current_exception()), currentStackTrace());
    }
}

QCoro::Task<void> ProcessEntry::restoreMonitoring() {
    try {
        auto restore = withTimeout(monitoring_.restore(), kMonitoringBoundMs);
        // An optional within an optional: the outer one is empty only when the bound was reached.
        // Having no stored DSN fills the outer and leaves the inner empty, so it is not reported
        // as a failure.
        const auto restored = co_await std::move(restore);
        if (!restored) {
            startupFile_.writeFatal(QStringLiteral("monitoring configuration not restored within 2 s"),
                                    currentStackTrace());
        }
    } catch (...) {
        startupFile_.writeFatal(describeException(std::current_exception()), currentStackTrace());
    }
}

QCoro::Task<void> ProcessEntry::refreshMonitoring() {
    auto alive = guard_.token();
    // Taken before the wait, because reading the member afterwards would go through an entry that
    // may be gone.
    StartupFileLog* file = &startupFile_;
    try {
        // Not cancelled at the bound: a late answer is still stored.
        auto refresh = withTimeout(monitoring_.refresh(), kMonitoringBoundMs);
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

// The handlers capture the file and not the entry, so they can outlast the entry; the file must
// live for as long as they are installed.
void ProcessEntry::installErrorHooks() {
    StartupFileLog* file = &startupFile_;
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
        // Inside the try, so that an exception from here also counts as no consent.
        ChatSdk::instance();
        auto read = withTimeout(prefsGetBool(QStringLiteral("privacy_agreed")), kConsentBoundMs);
        const std::optional<std::optional<bool>> stored = co_await std::move(read);
        // True only when the read finished in time, the key exists and its value is true. A
        // timeout, a missing key and a stored false all give false.
        co_return stored&&* stored&&** stored;
    } catch (...) {
        startupFile_.writeFatal(describeException(std::current_exception()), currentStackTrace());
        co_return false;
    }
}

QCoro::Task<void> ProcessEntry::startApplication() {
    // Set before launch() is called, so that another route arriving while launch() is suspended
    // sees the start as taken. There is no check here: launchAppOnce() and onFallback() test the
    // flag themselves.
    appStarted_ = true;
    ++applicationStarts_;
    auto app = application_.launch();
    co_await std::move(app);
}

QCoro::Task<void> ProcessEntry::launchAppOnce() {
    fallbackTimer_.cancel();
    // If the fallback launched the application at 8 s and the reporter calls the runner at 9 s,
    // the flag is set and this call does nothing.
    if (appStarted_) {
        co_return;
    }
    auto app = startApplication();
    co_await std::move(app);
}

void ProcessEntry::onFallback() {
    startupFile_.writeFatal(QStringLiteral("the crash reporter did not call the application runner within 8 s; "
                                           "the application is launched without it"),
                            std::nullopt);
    if (!appStarted_) {
        // Spawned, since a timer callback cannot await.
        spawn(startApplication(), QStringLiteral("application start (fallback)"));
    }
}

}  // namespace qv
