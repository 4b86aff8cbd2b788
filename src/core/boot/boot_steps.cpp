#include "core/boot/boot_steps.h"

#include <stdexcept>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "core/boot/crash_reporter_client.h"
#include "core/boot/logger_wiring.h"
#include "core/logging/first_frame_hold.h"
#include "core/logging/im_logger.h"
#include "core/logging/stack_trace.h"
#include "core/logging/startup_logger.h"
#include "core/net/api_client.h"
#include "core/net/http_settings.h"
#include "core/net/node_service.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"

namespace qv {
namespace {

QCoro::Task<void> nothing() { co_return; }

// Reads the stored font scale (a real number, also when an older writer
// stored it as a whole number or a text).
QCoro::Task<void> loadFontScaleValue() {
    ChatSdk::instance();
    const QString key = QStringLiteral("fontSizeScale");
    std::optional<double> scale;
    PreferencesBackend& prefs = PreferencesStore::backend();
    try {
        if (const std::optional<QString> text = prefs.getString(key)) {
            bool ok = false;
            const double value = text->toDouble(&ok);
            if (ok) {
                scale = value;
            }
        }
    } catch (...) {
        if (const std::optional<qint64> whole = prefs.getInt(key)) {
            scale = static_cast<double>(*whole);
        }
    }
    if (scale) {
        bootSettingsValues().fontScale = scale;
    }
    co_return;
}

QCoro::Task<void> loadYouthModeValue() {
    auto read = prefsGetBool(QStringLiteral("youthModeEnabled"));
    const std::optional<bool> stored = co_await std::move(read);
    bootSettingsValues().youthModeEnabled = stored.value_or(false);
}

QCoro::Task<void> initNodeServiceDefault() {
    auto init = NodeService::instance().init();
    co_await std::move(init);
}

QCoro::Task<void> ensureClientInfoDefault() {
    ChatSdk::instance();
    ApiClient::instance().ensureClientInfo();
    co_return;
}

QCoro::Task<void> reportVoicePlayerFailureDefault(QString error, QString stack) {
    auto capture = CrashReporterClient::instance().captureException(
        error, stack,
        {{QStringLiteral("feature"), QStringLiteral("voice_play")},
         {QStringLiteral("phase"), QStringLiteral("voice_player_backend_init")},
         {QStringLiteral("osType"), PlatformInfo::osType()}});
    co_await std::move(capture);
}

// The voice player's set-up; a failure is reported to the crash reporter
// (and waited for) before it fails the step.
QCoro::Task<void> voicePlayerStep(BootOperation operation, std::function<QCoro::Task<void>(QString, QString)> report) {
    std::exception_ptr failure;
    try {
        auto run = operation();
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (report) {
        try {
            auto send = report(describeException(failure), currentStackTrace());
            co_await std::move(send);
        } catch (...) {
        }
    }
    std::rethrow_exception(failure);
}

// The media keys: at most 3 s, and the step ends well either way.
QCoro::Task<void> mediaKeysStep(BootOperation operation) {
    try {
        auto load = operation();
        auto bounded = withTimeout(std::move(load), BootSteps::kMediaKeysBoundMs);
        const bool inTime = co_await std::move(bounded);
        if (!inTime) {
            debugConsolePrint(QStringLiteral("[Bootstrap] MediaKeyService loadFromStorage timeout"));
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Bootstrap] MediaKeyService loadFromStorage failed: ") +
                          describeException(std::current_exception()));
    }
}

// An operation cut at its bound: the bound fails the step.
QCoro::Task<void> boundedStep(BootOperation operation, qint64 boundMs, QString what) {
    auto run = operation();
    auto bounded = withTimeout(std::move(run), boundMs);
    const bool inTime = co_await std::move(bounded);
    if (!inTime) {
        throw std::runtime_error(
            (what + QStringLiteral(" timed out after ") + QString::number(boundMs) + QStringLiteral(" ms"))
                .toStdString());
    }
}

QCoro::Task<void> preNodeMisc(BootOperation loadFontScale) {
    ChatSdk::instance();
    if (loadFontScale) {
        auto load = loadFontScale();
        co_await std::move(load);
    }
}

}  // namespace

BootSettingsValues& bootSettingsValues() {
    static BootSettingsValues values;
    return values;
}

BootSteps::BootSteps(BootServices services, StartupLogger* logger)
    : services_(std::move(services)), logger_(logger ? *logger : StartupLogger::instance()) {
    BootServices& s = services_;
    // Nothing to do on the desktop: the step does what it says.
    if (!s.initAndroidNotifications) {
        s.initAndroidNotifications = nothing;
    }
    if (!s.installHttpSettings) {
        s.installHttpSettings = [] { HttpSettings::instance(); };
    }
    if (!s.loadFontScale) {
        s.loadFontScale = loadFontScaleValue;
    }
    if (!s.loadYouthMode) {
        s.loadYouthMode = loadYouthModeValue;
    }
    if (!s.initNodeService) {
        s.initNodeService = initNodeServiceDefault;
    }
    if (!s.ensureClientInfo) {
        s.ensureClientInfo = ensureClientInfoDefault;
    }
    if (!s.wireUpLoggers) {
        s.wireUpLoggers = [] { return wireUpLoggers(LoggerWiring{}); };
    }
    if (!s.reportVoicePlayerFailure) {
        s.reportVoicePlayerFailure = reportVoicePlayerFailureDefault;
    }
}

BootSteps::~BootSteps() { *alive_ = false; }

QCoro::Task<void> BootSteps::step(QString name, BootOperation operation) {
    // A step whose stage line is still being written when these steps are
    // gone must not call into services that may be gone with them.
    BootOperation guarded;
    if (operation) {
        guarded = [alive = alive_, op = std::move(operation)] { return *alive ? op() : nothing(); };
    }
    auto run = runBootStep(std::move(name), std::move(guarded), &logger_);
    co_await std::move(run);
}

QCoro::Task<void> BootSteps::startEngines(BootOperation initDatabaseEngine) {
    BootServices& s = services_;
    {
        auto next = step(kMediaEngineStep, s.mediaEngine);
        co_await std::move(next);
    }
    {
        BootOperation voice;
        if (s.voicePlayer) {
            voice = [op = s.voicePlayer, report = s.reportVoicePlayerFailure] { return voicePlayerStep(op, report); };
        }
        {
            auto next = step(kVoicePlayerStep, std::move(voice));
            co_await std::move(next);
        }
    }
    {
        auto next = step(kDatabaseEngineStep, initDatabaseEngine ? initDatabaseEngine : BootOperation(nothing));
        co_await std::move(next);
    }
}

QCoro::Task<void> BootSteps::loadLocalSettings() {
    BootServices& s = services_;
    {
        BootOperation keys;
        if (s.loadMediaKeys) {
            keys = [op = s.loadMediaKeys] { return mediaKeysStep(op); };
        }
        {
            auto next = step(QStringLiteral("media_key.load_from_storage"), std::move(keys));
            co_await std::move(next);
        }
    }
    {
        BootOperation misc = [op = s.loadFontScale] { return preNodeMisc(op); };
        {
            auto next = step(QStringLiteral("pre_node.misc"), std::move(misc));
            co_await std::move(next);
        }
    }
    {
        BootOperation youth = [op = s.loadYouthMode] {
            return boundedStep(op, kYouthModeBoundMs, QStringLiteral("youth mode load"));
        };
        {
            auto next = step(QStringLiteral("youth_mode.init"), std::move(youth));
            co_await std::move(next);
        }
    }
}

QCoro::Task<void> BootSteps::startServices() {
    BootServices& s = services_;
    {
        auto next = step(QStringLiteral("api_client.ensure_client_info"), s.ensureClientInfo);
        co_await std::move(next);
    }
    {
        BootOperation registerConfig;
        if (s.fetchRegisterConfig) {
            registerConfig = [op = s.fetchRegisterConfig] {
                return boundedStep(op, kRegisterConfigBoundMs, QStringLiteral("register config fetch"));
            };
        }
        {
            auto next = step(QStringLiteral("register_config.fetch"), std::move(registerConfig));
            co_await std::move(next);
        }
    }
    {
        auto next = step(QStringLiteral("im_logger.wire_up"), s.wireUpLoggers);
        co_await std::move(next);
    }
    {
        auto next = step(QStringLiteral("call_service.init"), s.attachCallService);
        co_await std::move(next);
    }
}

QCoro::Task<void> BootSteps::finishBoot(qint64 bootStartedAt) {
    auto alive = alive_;
    BootServices& s = services_;
    ImLogger::instance().info(QStringLiteral("IM_BOOT"), QStringLiteral("boot complete"),
                              {{QStringLiteral("totalMs"), Clock::instance().monotonicMs() - bootStartedAt},
                               {QStringLiteral("hasToken"), false}});
    try {
        auto done = logger_.ok(QStringLiteral("services.init"));
        co_await std::move(done);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Bootstrap] start-up line not written: ") +
                          describeException(std::current_exception()));
    }
    if (!*alive) {
        co_return;
    }
    if (s.runCacheMaintenance) {
        maintenanceTimer_ = Clock::instance().singleShot(kCacheMaintenanceDelayMs, [this, alive] {
            if (*alive) {
                services_.runCacheMaintenance();
            }
        });
    }
}

QCoro::Task<void> BootSteps::run(qint64 bootStartedAt, BootOperation initDatabaseEngine) {
    auto alive = alive_;
    BootServices& s = services_;
    {
        auto next = startEngines(std::move(initDatabaseEngine));
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    s.installHttpSettings();
    {
        auto next = loadLocalSettings();
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    consoleLog(QStringLiteral("==== APN DEBUG: App Booting ===="));
    const qint64 nodeStart = Clock::instance().monotonicMs();
    {
        auto next = step(QStringLiteral("node_service.init"), s.initNodeService);
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    ImLogger::instance().info(QStringLiteral("IM_BOOT"), QStringLiteral("node init"),
                              {{QStringLiteral("durationMs"), Clock::instance().monotonicMs() - nodeStart}});
    {
        auto next = startServices();
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    if (s.attachMeetingFloating) {
        s.attachMeetingFloating();
    }
    {
        auto next = step(QStringLiteral("in_app_notification_service.init"), s.attachInAppBanner);
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    notificationTimer_ = Clock::instance().singleShot(kNotificationDelayMs, [this, alive] {
        if (*alive) {
            spawn(runNotificationSteps(), QStringLiteral("notification boot steps"));
        }
    });
    consoleLog(QStringLiteral("==== APN DEBUG: Removing native splash ===="));
    releaseFirstFrame();
    if (s.initWindow) {
        {
            auto next = step(QStringLiteral("window_config.init"), s.initWindow);
            co_await std::move(next);
        }
        if (!*alive) {
            co_return;
        }
    }
    auto finish = finishBoot(bootStartedAt);
    co_await std::move(finish);
}

QCoro::Task<void> BootSteps::runNotificationSteps() {
    auto alive = alive_;
    {
        auto next = step(QStringLiteral("desktop_notification_service.init"), services_.initDesktopNotifications);
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    {
        auto next = step(QStringLiteral("android_notification_service.init"), services_.initAndroidNotifications);
        co_await std::move(next);
    }
}

}  // namespace qv
