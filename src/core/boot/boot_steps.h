#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/boot/boot_step.h"

namespace qv {

class StartupLogger;

// The media layer's start: the player engine, the voice player's back end
// on it, and the stored keys (stored keys, legacy keys, the current key).
class MediaStartup {
public:
    virtual ~MediaStartup() = default;
    virtual QCoro::Task<void> initMediaEngine() = 0;
    virtual QCoro::Task<void> initVoicePlayer() = 0;
    virtual QCoro::Task<void> loadMediaKeys() = 0;
};

// The stored settings the first pages read: the font scale, youth mode.
class LocalSettingsLoad {
public:
    virtual ~LocalSettingsLoad() = default;
    virtual QCoro::Task<void> loadFontScale() = 0;
    virtual QCoro::Task<void> loadYouthMode() = 0;
};

// The HTTP layer and the server node it talks to.
class NetworkStartup {
public:
    virtual ~NetworkStartup() = default;
    virtual void installHttpSettings() = 0;
    virtual QCoro::Task<void> initNodeService() = 0;
    virtual QCoro::Task<void> ensureClientInfo() = 0;
};

// The loggers' sinks and what they follow.
class LoggerStartup {
public:
    virtual ~LoggerStartup() = default;
    virtual QCoro::Task<void> wireUpLoggers() = 0;
};

// What the layers above the core start at boot.
class ApplicationStartup {
public:
    virtual ~ApplicationStartup() = default;
    // The registration switches the login page reads.
    virtual QCoro::Task<void> fetchRegisterConfig() = 0;
    virtual QCoro::Task<void> attachCallService() = 0;
    virtual void attachMeetingFloating() = 0;
    virtual QCoro::Task<void> attachInAppBanner() = 0;
    virtual QCoro::Task<void> initDesktopNotifications() = 0;
    // Starts one run of the store's cache maintenance for the signed-in
    // user. Called once, a while after the boot has finished.
    virtual void runCacheMaintenance() = 0;
};

// What the boot steps start. The parts below the boot left null take the
// core's own (HTTP settings, the node service, client information, the
// stand-ins for the font scale and youth mode, and the loggers without the
// socket and the store, which the application replaces with its full
// wiring). The parts above it left null are not in this build: their steps
// write "skipped", and no maintenance runs.
struct BootParts {
    std::shared_ptr<MediaStartup> media;
    std::shared_ptr<LocalSettingsLoad> settings;
    std::shared_ptr<NetworkStartup> network;
    std::shared_ptr<LoggerStartup> loggers;
    std::shared_ptr<ApplicationStartup> application;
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

    explicit BootSteps(BootParts parts = {}, StartupLogger* logger = nullptr);
    BootSteps(const BootSteps&) = delete;
    BootSteps& operator=(const BootSteps&) = delete;
    ~BootSteps();

    // Completes after the "ok" line of "services.init". The two notification
    // steps run 500 ms after they are scheduled, usually after this returns;
    // the cache maintenance is started 10 s after that "ok" line. Without
    // initWindow the window step is left out.
    QCoro::Task<void> run(qint64 bootStartedAt, BootOperation initDatabaseEngine, BootOperation initWindow = {});

    bool notificationsPending() const { return notificationTimer_.active(); }
    bool cacheMaintenancePending() const { return maintenanceTimer_.active(); }

private:
    QCoro::Task<void> step(QString name, BootOperation operation);
    QCoro::Task<void> runNotificationSteps();
    // The phases of run, each ending where the boot may have been torn down.
    QCoro::Task<void> startEngines(BootOperation initDatabaseEngine);
    QCoro::Task<void> loadLocalSettings();
    QCoro::Task<void> startServices();
    QCoro::Task<void> attachFeatures();
    QCoro::Task<void> finishBoot(qint64 bootStartedAt);

    BootParts parts_;
    StartupLogger& logger_;
    Timer notificationTimer_;
    Timer maintenanceTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
