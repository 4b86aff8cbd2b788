#pragma once

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/boot/boot_step.h"

namespace qv {

class StartupLogger;

// What the boot steps call of the services around them. Tests replace any
// of them. A member left empty is filled by BootSteps::BootSteps with the
// real operation where the service lives below the boot (HTTP settings,
// font scale, youth mode, node service, client information, and the
// loggers' wiring without the socket and the store, which the application
// replaces with the full one); the others belong to layers above it, which
// set them when they exist, and their steps report "skipped" until then.
struct BootServices {
    BootOperation mediaEngine;  // the media-player engine's initialisation
    BootOperation voicePlayer;  // the voice player's back end on that engine
    std::function<void()> installHttpSettings;
    BootOperation loadMediaKeys;  // stored keys, legacy keys, the current key
    BootOperation loadFontScale;
    BootOperation loadYouthMode;
    BootOperation initNodeService;
    BootOperation ensureClientInfo;
    BootOperation fetchRegisterConfig;
    BootOperation wireUpLoggers;
    BootOperation attachCallService;
    std::function<void()> attachMeetingFloating;
    BootOperation attachInAppBanner;
    BootOperation initDesktopNotifications;
    BootOperation initAndroidNotifications;  // nothing to do on the desktop
    BootOperation initWindow;                // empty: the step is left out
    // The error report of a failed voice-player set-up (the crash reporter
    // unless replaced).
    std::function<QCoro::Task<void>(QString error, QString stack)> reportVoicePlayerFailure;
    // Starts one run of the store's cache maintenance for the signed-in
    // user (the store lives above the core, so the application provides
    // it). Called once, a while after the boot has finished; empty: none.
    std::function<void()> runCacheMaintenance;
};

// The values the stand-ins for the settings services read at boot (the
// stored font scale and youth-mode flag), until those services exist.
struct BootSettingsValues {
    std::optional<double> fontScale;
    bool youthModeEnabled = false;
};
BootSettingsValues& bootSettingsValues();

// The named steps that bring up the process's services after the first
// view, one after another. Each named step writes "stage" and then "ok" or
// "error" to the start-up log; a failing step never stops the next one, and
// the bounded ones are cut at their bound. The boot never signs in and
// never opens the WebSocket: login does.
class BootSteps {
public:
    static constexpr qint64 kMediaKeysBoundMs = 3'000;
    static constexpr qint64 kYouthModeBoundMs = 3'000;
    static constexpr qint64 kRegisterConfigBoundMs = 8'000;
    static constexpr qint64 kNotificationDelayMs = 500;
    // The maintenance waits until the start-up's own work has settled.
    static constexpr qint64 kCacheMaintenanceDelayMs = 10'000;

    static inline const QString kMediaEngineStep = QStringLiteral("media_engine.init");
    static inline const QString kVoicePlayerStep = QStringLiteral("voice_player.init");
    static inline const QString kDatabaseEngineStep = QStringLiteral("sqlite3.init");

    explicit BootSteps(BootServices services = {}, StartupLogger* logger = nullptr);
    BootSteps(const BootSteps&) = delete;
    BootSteps& operator=(const BootSteps&) = delete;
    ~BootSteps();

    // Completes after the "ok" line of "services.init". The two notification
    // steps run 500 ms after they are scheduled, usually after this returns;
    // the cache maintenance is started 10 s after that "ok" line.
    QCoro::Task<void> run(qint64 bootStartedAt, BootOperation initDatabaseEngine);

    const BootServices& services() const { return services_; }
    bool notificationsPending() const { return notificationTimer_.active(); }
    bool cacheMaintenancePending() const { return maintenanceTimer_.active(); }

private:
    QCoro::Task<void> step(QString name, BootOperation operation);
    QCoro::Task<void> runNotificationSteps();
    // The phases of run, each ending where the boot may have been torn down.
    QCoro::Task<void> startEngines(BootOperation initDatabaseEngine);
    QCoro::Task<void> loadLocalSettings();
    QCoro::Task<void> startServices();
    QCoro::Task<void> finishBoot(qint64 bootStartedAt);

    BootServices services_;
    StartupLogger& logger_;
    Timer notificationTimer_;
    Timer maintenanceTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
