#pragma once

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "core/boot/boot_step.h"
#include "core/boot/boot_steps.h"
#include "core/boot/process_entry.h"
#include "core/boot/sdk_wiring.h"

#include <memory>

namespace qv {

class ShellHost;
class StartupDiagnostics;
class StartupLogger;

// The boot steps, run once: with consent right after the first view, else
// after the consent was accepted.
class BootSequence {
public:
    virtual ~BootSequence() = default;
    virtual QCoro::Task<void> run(qint64 bootStartedAt, BootOperation initDatabaseEngine) = 0;
};

// The full sequence of BootSteps over the boot's parts (what the steps
// start), with the shell's window set-up as the window step.
class BootStepSequence final : public BootSequence {
public:
    BootStepSequence(BootParts parts, ShellHost& shell, StartupLogger& logger);

    QCoro::Task<void> run(qint64 bootStartedAt, BootOperation initDatabaseEngine) override;

private:
    BootSteps steps_;
    ShellHost& shell_;
    LifeGuard guard_;
};

// The application start proper: holds the first frame, starts the start-up
// diagnostics, chains the start-up logger's error hooks, reads the consent
// and shows the first view (the root view on its login page, or the consent
// page), starts the window set-up and, with consent, the boot steps. Runs
// once per process.
class Bootstrap final : public ApplicationLaunch {
public:
    static constexpr qint64 kDiagnosticsBoundMs = 2'000;
    static constexpr qint64 kConsentBoundMs = 2'000;

    // sdk: the wiring run first; steps: what runs once there is consent;
    // logger and diagnostics: the start-up log's (the process's in the
    // application).
    Bootstrap(ShellHost& shell, std::shared_ptr<SdkWiring> sdk, std::shared_ptr<BootSequence> steps,
              StartupLogger& logger, StartupDiagnostics& diagnostics);
    Bootstrap(const Bootstrap&) = delete;
    Bootstrap& operator=(const Bootstrap&) = delete;

    QCoro::Task<void> run();
    // The process entry's start of the application: run.
    QCoro::Task<void> launch() override { return run(); }
    // The consent page's acceptance: the login page in place of the consent
    // page, "privacy_agreed" stored, then the boot steps. Once.
    void onPrivacyConsentAccepted();

    // Clock::instance().monotonicMs() when run began.
    qint64 bootStartedAt() const { return bootStartedAt_; }
    bool bootStepsStarted() const { return bootStepsStarted_; }

private:
    QCoro::Task<bool> readPrivacyConsent();
    QCoro::Task<void> runBootStepsGuarded();
    QCoro::Task<void> acceptConsent();

    ShellHost& shell_;
    std::shared_ptr<SdkWiring> sdk_;
    std::shared_ptr<BootSequence> steps_;
    StartupLogger& logger_;
    StartupDiagnostics& diagnostics_;
    qint64 bootStartedAt_ = 0;
    bool ran_ = false;
    bool accepted_ = false;
    bool bootStepsStarted_ = false;
    LifeGuard guard_;
};

}  // namespace qv
