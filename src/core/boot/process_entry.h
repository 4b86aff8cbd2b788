#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/life_guard.h"
#include "core/sdk/preferences_store.h"

namespace qv {

class CrashReporterClient;
class MonitoringConfigService;
class SdkWiring;
class StartupFileLog;
class StartupLogger;

// The application start proper, which the process entry runs at most once.
class ApplicationLaunch {
public:
    virtual ~ApplicationLaunch() = default;
    virtual QCoro::Task<void> launch() = 0;
};

// The preferences of this process: scoped to the instance's own slot, then
// loaded (a damaged file recovered).
class ProcessPreferences {
public:
    virtual ~ProcessPreferences() = default;
    virtual void scopeToProcess() = 0;
    virtual void load() = 0;
};

// The process's own preferences file, in the instance's slot; a recovery
// while loading is reported to recoveryLog.
class StoredProcessPreferences : public ProcessPreferences {
public:
    explicit StoredProcessPreferences(std::shared_ptr<PreferencesRecoveryLog> recoveryLog)
        : recoveryLog_(std::move(recoveryLog)) {}
    void scopeToProcess() override;
    void load() override;

private:
    std::shared_ptr<PreferencesRecoveryLog> recoveryLog_;
};

// A preferences recovery as the process reports it: the console line, and a
// warn line of the start-up log with where it happened.
class StartupPreferencesRecoveryLog final : public PreferencesRecoveryLog {
public:
    explicit StartupPreferencesRecoveryLog(StartupLogger& startupLogger) : startupLogger_(startupLogger) {}
    void warn(const QString& event, const QString& error, const QString& detail) override;

private:
    StartupLogger& startupLogger_;
};

// The process entry after the UI toolkit's binding exists: the SDK wiring,
// the start-up file, the per-process preferences (2 s), the monitoring
// configuration (restore 2 s, refresh started and bounded by 2 s), the two
// error hooks, and the consent. With consent the crash reporter starts the
// application through launchAppOnce, and an 8 s fallback starts it without
// the reporter; without consent the application is started directly and the
// reporter stays off for the process. The application starts at most once.
class ProcessEntry {
public:
    static constexpr qint64 kPreferencesBoundMs = 2'000;
    static constexpr qint64 kMonitoringBoundMs = 2'000;
    static constexpr qint64 kConsentBoundMs = 2'000;
    static constexpr qint64 kFallbackMs = 8'000;

    // sdk: the wiring run first; application: what is started; the start-up
    // file, the monitoring configuration and the crash reporter: the
    // process's in the application; preferences: StoredProcessPreferences
    // in the application.
    ProcessEntry(std::shared_ptr<SdkWiring> sdk, ApplicationLaunch& application, StartupFileLog& startupFile,
                 MonitoringConfigService& monitoring, CrashReporterClient& crashReporter,
                 std::shared_ptr<ProcessPreferences> preferences);
    ~ProcessEntry();
    ProcessEntry(const ProcessEntry&) = delete;
    ProcessEntry& operator=(const ProcessEntry&) = delete;

    // Completes when the application has been started (or its start handed
    // to the fallback). A failure in the consent block is written as a FATAL
    // line and rethrown.
    QCoro::Task<void> run();
    // The application runner handed to the crash reporter.
    QCoro::Task<void> launchAppOnce();

    bool appStarted() const { return appStarted_; }
    int applicationStarts() const { return applicationStarts_; }
    bool crashReporterStarted() const { return crashReporterStarted_; }

private:
    QCoro::Task<void> initPreferencesAtStart();
    QCoro::Task<void> restoreMonitoring();
    QCoro::Task<void> refreshMonitoring();
    QCoro::Task<bool> readConsentAtEntry();
    void installErrorHooks();
    void onFallback();
    QCoro::Task<void> startApplication();

    std::shared_ptr<SdkWiring> sdk_;
    ApplicationLaunch& application_;
    StartupFileLog& startupFile_;
    MonitoringConfigService& monitoring_;
    CrashReporterClient& crashReporter_;
    std::shared_ptr<ProcessPreferences> preferences_;
    bool appStarted_ = false;
    int applicationStarts_ = 0;
    bool crashReporterStarted_ = false;
    bool breadcrumbsAttached_ = false;
    Timer fallbackTimer_;
    LifeGuard guard_;
};

}  // namespace qv
