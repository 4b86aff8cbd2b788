/*
 * Drives the start-up sequence: run() awaits groups of named steps one after another, and each
 * step goes through step() into runBootStep, which logs how it ended and keeps a failure from
 * stopping the boot. The work itself is done by the parts handed in; operationOf and small wrapper
 * coroutines turn their methods into a BootOperation, and a missing part gives an empty one,
 * logged as skipped. The coroutines may outlive the BootSteps object, so run() holds its own copy
 * of the alive flag and returns between groups once the destructor has cleared it.
 */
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

// Stands for work that is already done: a step given this is logged as ok, while an empty
// operation would be logged as skipped.
QCoro::Task<void> nothing() { co_return; }

// Reads the stored font scale (a real number, also when an older writer
// stored it as a whole number or a text).
QCoro::Task<void> loadFontScaleValue() {
    ChatSdk::instance();
    const QString key = QStringLiteral("fontSizeScale");
    std::optional<double> scale;
    PreferencesBackend& prefs = PreferencesStore::backend();
    try {
        // A stored text "1.25" gives 1.25. A text that is no number leaves scale empty without
        // trying the whole-number read, which runs only when getString throws.
        if (const std::optional<QString> text = prefs.getString(key)) {
            bool ok = false;
            const double value = text->toDouble(&ok);
            if (ok) {
                scale = value;
            }
        }
    } catch (...) {
        // A stored whole number 2 becomes 2.0. An exception from this second read leaves the
        // coroutine and fails the pre_node.misc step.
        if (const std::optional<qint64> whole = prefs.getInt(key)) {
            scale = static_cast<double>(*whole);
        }
    }
    // Without a usable value the earlier fontScale stays as it was.
    if (scale) {
        bootSettingsValues().fontScale = scale;
    }
    co_return;
}

QCoro::Task<void> loadYouthModeValue() {
    auto read = prefsGetBool(QStringLiteral("youthModeEnabled"));
    const std::optional<bool> stored = co_await std::move(read);
    // An absent value counts as false. The bound on this step does not cancel the read, so a late
    // answer is still stored here after the step has been logged as failed.
    bootSettingsValues().youthModeEnabled = stored.value_or(false);
}

QCoro::Task<void> reportVoicePlayerFailure(QString error, QString stack) {
    auto capture = CrashReporterClient::instance().captureException(
        error, stack,
        {{QStringLiteral("feature"), QStringLiteral("voice_play")},
         {QStringLiteral("phase"), QStringLiteral("voice_player_backend_init")},
         {QStringLiteral("osType"), PlatformInfo::osType()}});
    co_await std::move(capture);
}

// The stand-ins for the settings services, until those exist.
class StoredSettingsLoad final : public LocalSettingsLoad {
public:
    QCoro::Task<void> loadFontScale() override { return loadFontScaleValue(); }
    QCoro::Task<void> loadYouthMode() override { return loadYouthModeValue(); }
};

// The process's HTTP settings, node service and client information.
class ProcessNetworkStartup final : public NetworkStartup {
public:
    void installHttpSettings() override { HttpSettings::instance(); }
    QCoro::Task<void> initNodeService() override {
        auto init = NodeService::instance().init();
        co_await std::move(init);
    }
    QCoro::Task<void> ensureClientInfo() override {
        ChatSdk::instance();
        ApiClient::instance().ensureClientInfo();
        co_return;
    }
};

// The loggers without the socket and the store.
class CoreLoggerStartup final : public LoggerStartup {
public:
    // The qv:: is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the free function.
    QCoro::Task<void> wireUpLoggers() override { return qv::wireUpLoggers(LoggerWiring{}); }
};

// The voice player's set-up; a failure is reported to the crash reporter
// (and waited for) before it fails the step.
QCoro::Task<void> voicePlayerStep(BootOperation operation) {
    // Kept outside the handler because the report has to be awaited and co_await is not allowed in
    // a catch block.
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
    // A report that cannot be sent is swallowed, so that the step fails with the player's own
    // error and not with the reporter's.
    try {
        auto send = reportVoicePlayerFailure(describeException(failure), currentStackTrace());
        co_await std::move(send);
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

// The media keys: at most 3 s, and the step ends well either way.
QCoro::Task<void> mediaKeysStep(BootOperation operation) {
    try {
        auto load = operation();
        // withTimeout rethrows a failure that comes before the bound, which the handler below
        // prints. After the bound the load runs on, and its late result or failure is dropped.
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
    // A QCoro task starts running when it is called, so the part up to its first suspension is
    // over before the timer starts; the bound limits the waiting after that.
    auto run = operation();
    auto bounded = withTimeout(std::move(run), boundMs);
    const bool inTime = co_await std::move(bounded);
    if (!inTime) {
        // runBootStep catches this and writes it as the detail of the error line, for example
        // "youth mode load timed out after N ms", with boundMs in place of N.
        throw std::runtime_error(
            (what + QStringLiteral(" timed out after ") + QString::number(boundMs) + QStringLiteral(" ms"))
                .toStdString());
    }
}

// The step of one part's operation; none (the step is skipped) when the
// part is not in this build.
template <class Part>
BootOperation operationOf(const std::shared_ptr<Part>& part, QCoro::Task<void> (Part::*call)()) {
    if (!part) {
        return {};
    }
    // The lambda owns a reference to the part. runBootStep keeps the operation in its frame until
    // the step ends, so the part outlives the coroutine that runs on it.
    return [part, call] { return (part.get()->*call)(); };
}

// Takes the pointer by value, so the coroutine frame itself keeps the settings alive across the
// await.
QCoro::Task<void> preNodeMisc(std::shared_ptr<LocalSettingsLoad> settings) {
    ChatSdk::instance();
    auto load = settings->loadFontScale();
    co_await std::move(load);
}

}  // namespace

// One set of values for the process, created on the first call and handed out by reference, so
// what the load steps write is what later callers read.
BootSettingsValues& bootSettingsValues() {
    static BootSettingsValues values;
    return values;
}

// A logger passed in is held by reference only and must outlive this object and the steps it has
// started. After the constructor, settings, network and loggers are never null and are used
// without a check; media and application may stay null, and their steps are then skipped.
BootSteps::BootSteps(BootParts parts, StartupLogger* logger)
    : parts_(std::move(parts)), logger_(logger ? *logger : StartupLogger::instance()) {
    if (!parts_.settings) {
        parts_.settings = std::make_shared<StoredSettingsLoad>();
    }
    if (!parts_.network) {
        parts_.network = std::make_shared<ProcessNetworkStartup>();
    }
    if (!parts_.loggers) {
        parts_.loggers = std::make_shared<CoreLoggerStartup>();
    }
}

// The flag is shared with the running coroutines and the timer callbacks, which hold copies of the
// pointer and can still read it when this object is gone.
BootSteps::~BootSteps() { *alive_ = false; }

QCoro::Task<void> BootSteps::step(QString name, BootOperation operation) {
    // A step whose stage line is still being written when these steps are
    // gone must not call into services that may be gone with them.
    BootOperation guarded;
    // An empty operation has to stay empty: wrapped in the guard it would look like real work, and
    // the step would be logged as ok instead of skipped.
    if (operation) {
        guarded = [alive = alive_, op = std::move(operation)] { return *alive ? op() : nothing(); };
    }
    auto run = runBootStep(std::move(name), std::move(guarded), &logger_);
    co_await std::move(run);
}

QCoro::Task<void> BootSteps::startEngines(BootOperation initDatabaseEngine) {
    const std::shared_ptr<MediaStartup> media = parts_.media;
    {
        auto next = step(kMediaEngineStep, operationOf(media, &MediaStartup::initMediaEngine));
        co_await std::move(next);
    }
    {
        BootOperation voice;
        if (media) {
            // The inner lambda is copied into voicePlayerStep's frame as a BootOperation with its
            // own reference to media, so it does not depend on the outer lambda.
            voice = [media] { return voicePlayerStep([media] { return media->initVoicePlayer(); }); };
        }
        auto next = step(kVoicePlayerStep, std::move(voice));
        co_await std::move(next);
    }
    {
        // A missing database operation is replaced by one that does nothing, so this step is
        // logged as ok and not as skipped.
        auto next = step(kDatabaseEngineStep, initDatabaseEngine ? initDatabaseEngine : BootOperation(nothing));
        co_await std::move(next);
    }
}

QCoro::Task<void> BootSteps::loadLocalSettings() {
    {
        BootOperation keys;
        if (const std::shared_ptr<MediaStartup> media = parts_.media) {
            keys = [media] { return mediaKeysStep([media] { return media->loadMediaKeys(); }); };
        }
        auto next = step(QStringLiteral("media_key.load_from_storage"), std::move(keys));
        co_await std::move(next);
    }
    const std::shared_ptr<LocalSettingsLoad> settings = parts_.settings;
    {
        auto next = step(QStringLiteral("pre_node.misc"), [settings] { return preNodeMisc(settings); });
        co_await std::move(next);
    }
    {
        // The bound sits inside the step's operation, so running out of time ends as the error
        // line of youth_mode.init and the boot goes on.
        BootOperation youth = [settings] {
            return boundedStep([settings] { return settings->loadYouthMode(); }, kYouthModeBoundMs,
                               QStringLiteral("youth mode load"));
        };
        auto next = step(QStringLiteral("youth_mode.init"), std::move(youth));
        co_await std::move(next);
    }
}

QCoro::Task<void> BootSteps::startServices() {
    const std::shared_ptr<ApplicationStartup> application = parts_.application;
    {
        auto next = step(QStringLiteral("api_client.ensure_client_info"),
                         operationOf(parts_.network, &NetworkStartup::ensureClientInfo));
        co_await std::move(next);
    }
    {
        // Stays empty without an application part, which makes the step a skipped one; wrapping
        // the call unconditionally would dereference null.
        BootOperation registerConfig;
        if (application) {
            registerConfig = [application] {
                return boundedStep([application] { return application->fetchRegisterConfig(); }, kRegisterConfigBoundMs,
                                   QStringLiteral("register config fetch"));
            };
        }
        auto next = step(QStringLiteral("register_config.fetch"), std::move(registerConfig));
        co_await std::move(next);
    }
    {
        auto next =
            step(QStringLiteral("im_logger.wire_up"), operationOf(parts_.loggers, &LoggerStartup::wireUpLoggers));
        co_await std::move(next);
    }
    {
        auto next =
            step(QStringLiteral("call_service.init"), operationOf(application, &ApplicationStartup::attachCallService));
        co_await std::move(next);
    }
}

QCoro::Task<void> BootSteps::attachFeatures() {
    const std::shared_ptr<ApplicationStartup> application = parts_.application;
    // Called directly and not through step(), so it leaves no start-up line, and an exception from
    // it would end run() instead of one step.
    if (application) {
        application->attachMeetingFloating();
    }
    auto next = step(QStringLiteral("in_app_notification_service.init"),
                     operationOf(application, &ApplicationStartup::attachInAppBanner));
    co_await std::move(next);
}

QCoro::Task<void> BootSteps::finishBoot(qint64 bootStartedAt) {
    // Copied before the first await, since the member cannot be read once the object is gone.
    auto alive = alive_;
    // bootStartedAt must come from the same monotonic clock: a start at 1200 and an end at 3700
    // give a totalMs of 2500.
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
    if (const std::shared_ptr<ApplicationStartup> application = parts_.application) {
        // The callback captures the application and the flag but not this object, and the flag is
        // tested when the timer fires, not when it is set.
        maintenanceTimer_ = Clock::instance().singleShot(kCacheMaintenanceDelayMs, [application, alive] {
            if (*alive) {
                application->runCacheMaintenance();
            }
        });
    }
}

QCoro::Task<void> BootSteps::run(qint64 bootStartedAt, BootOperation initDatabaseEngine, BootOperation initWindow) {
    auto alive = alive_;
    {
        auto next = startEngines(std::move(initDatabaseEngine));
        co_await std::move(next);
    }
    // Checked after each group because the next one reads members again.
    if (!*alive) {
        co_return;
    }
    // Runs before the local settings and the node service, and outside step(), so it has no
    // start-up line.
    parts_.network->installHttpSettings();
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
        auto next =
            step(QStringLiteral("node_service.init"), operationOf(parts_.network, &NetworkStartup::initNodeService));
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    // Also written when the node step failed, since step() does not pass the failure on. The
    // duration includes writing the step's own start-up lines.
    ImLogger::instance().info(QStringLiteral("IM_BOOT"), QStringLiteral("node init"),
                              {{QStringLiteral("durationMs"), Clock::instance().monotonicMs() - nodeStart}});
    {
        auto next = startServices();
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    {
        auto next = attachFeatures();
        co_await std::move(next);
    }
    if (!*alive) {
        co_return;
    }
    // The boot does not wait for these steps: they start from the timer and may overlap with the
    // window step and finishBoot. The callback uses this object, so the flag has to be tested
    // first.
    notificationTimer_ = Clock::instance().singleShot(kNotificationDelayMs, [this, alive] {
        if (*alive) {
            spawn(runNotificationSteps(), QStringLiteral("notification boot steps"));
        }
    });
    consoleLog(QStringLiteral("==== APN DEBUG: Removing native splash ===="));
    // The steps above have ended, well or not, before the first frame is released, so a slow one
    // delays it; the window step and finishBoot do not.
    releaseFirstFrame();
    // Unlike the database step, a missing window operation writes no start-up line at all.
    if (initWindow) {
        {
            auto next = step(QStringLiteral("window_config.init"), std::move(initWindow));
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
        auto next = step(QStringLiteral("desktop_notification_service.init"),
                         operationOf(parts_.application, &ApplicationStartup::initDesktopNotifications));
        co_await std::move(next);
    }
    // The object may have gone during the first notification step, and step() needs its members.
    if (!*alive) {
        co_return;
    }
    {
        // Nothing to do on the desktop: the step does what it says.
        auto next = step(QStringLiteral("android_notification_service.init"), nothing);
        co_await std::move(next);
    }
}

}  // namespace qv
