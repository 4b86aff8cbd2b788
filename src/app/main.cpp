// The process entry of the desktop client.
#include <QQmlApplicationEngine>
#include <QStandardPaths>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <memory>

#include "app/call_wiring.h"
#include "app/app_wiring.h"
#include "app/boot_services_wiring.h"
#include "app/quorvane_application.h"
#include "app/qt_translations.h"
#include "app/ui_probe.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/boot/bootstrap.h"
#include "core/boot/crash_reporter_client.h"
#include "core/boot/monitoring_config.h"
#include "core/boot/process_entry.h"
#include "core/boot/sdk_wiring.h"
#include "core/boot/startup_file_log.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/owner_only_files.h"
#include "core/sdk/sdk_paths.h"
#include "core/logging/error_hooks.h"
#include "core/logging/log_redactor.h"
#include "core/logging/startup_diagnostics.h"
#include "core/logging/startup_logger.h"
#include "data/db/im_database.h"
#include "im/ws/ws_client.h"
#include "core/logging/stack_trace.h"
#include "features/account/auth_api.h"
#include "platform/platform.h"
#include "ui/media/media_image_provider.h"
#include "ui/kit/app_text_styles.h"
#include "ui/shell/deep_links.h"
#include "ui/shell/desktop_notification_service.h"
#include "ui/seams/font_scale_store.h"
#include "ui/seams/youth_mode_service.h"
#include "ui/shell/in_app_message_banner.h"
#include "ui/shell/link_handoff.h"
#include "ui/shell/shell_controller.h"

namespace {

// A failure that leaves the process entry is the process's uncaught error.
QCoro::Task<void> runProcessEntry(qv::ProcessEntry* entry) {
    try {
        co_await entry->run();
    } catch (...) {
        qv::reportUncaughtException(std::current_exception(), qv::currentStackTrace());
    }
}

// The stored font scale feeds the shell's store; the youth-mode switch is
// the one the Me tab, the discover tab and the settings read.
class ShellSettingsLoad final : public qv::LocalSettingsLoad {
public:
    QCoro::Task<void> loadFontScale() override { return qv::ui::FontScaleStore::instance().load(); }
    QCoro::Task<void> loadYouthMode() override { return qv::ui::YouthModeService::instance().load(); }
};

// What the client's features start at boot.
class ClientStartup final : public qv::ApplicationStartup {
public:
    QCoro::Task<void> fetchRegisterConfig() override { return qv::fetchRegisterConfig(); }
    // Calls attach ahead of the first connection (bound in wireProcess).
    QCoro::Task<void> attachCallService() override { return qv::app::attachCallService(); }
    // The meeting's floating window is bound with the meetings (wireMeetings).
    void attachMeetingFloating() override {}
    // The in-app banner, and half a second later the desktop toasts.
    QCoro::Task<void> attachInAppBanner() override {
        qv::ui::InAppMessageBanner::instance().attach();
        co_return;
    }
    QCoro::Task<void> initDesktopNotifications() override {
        return qv::ui::DesktopNotificationService::instance().initialize();
    }
    void runCacheMaintenance() override {
        qv::app::runCacheMaintenanceForSignedInUser(qv::ImDatabase::instance(), qv::WsClient::instance());
    }
};

// What an earlier version left readable to others: the folders of the
// store, preferences, device id and instance files, the logs, the caches and
// the compiled views.
void keepOwnFoldersToOwner() try {
    const QString support = qv::supportDirectory();
    const QString temporary = qv::temporaryDirectory();
    QStringList folders{support,   support + QStringLiteral("/logs"),   support + QStringLiteral("/instances"),
                        temporary, temporary + QStringLiteral("/logs"), qv::cacheDirectory()};
    // The engine's own cache folder, named after the program; one named by
    // QML_DISK_CACHE_PATH is the user's choice and stays as it is.
    if (!qEnvironmentVariableIsSet("QML_DISK_CACHE_PATH")) {
        const QString programCache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        folders << programCache << programCache + QStringLiteral("/qmlcache");
    }
    for (const QString& folder : folders) {
        qv::keepToOwner(folder);
    }
} catch (...) {
    // A folder that cannot be made is reported where it is first used.
}

// Nothing when the application folder cannot be named: the boot sequence
// reports that, and this start takes no links from others.
std::unique_ptr<qv::ui::LinkHandoff> makeLinkHandoff() try {
    return std::make_unique<qv::ui::LinkHandoff>(qv::supportDirectory() + QStringLiteral("/instances"),
                                                 QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
} catch (...) {
    return nullptr;
}

// Links handed over by later starts are shown here. The slot is taken now
// rather than in the boot sequence, so that the socket of this slot is
// listened on from the first moment; a slot that cannot be taken is
// reported by the boot sequence, which takes it again.
void listenForLinks(qv::ui::LinkHandoff& handoff) {
    try {
        if (!handoff.listen(qv::InstanceScope::instance().acquire())) {
            return;
        }
    } catch (...) {
        return;
    }
    handoff.markActive();
    QObject::connect(&handoff, &qv::ui::LinkHandoff::linkReceived, &handoff, [](const QString& link) {
        qv::ui::ShellController::instance().windowService().showFromTray();
        qv::ui::DeepLinkService::instance().receiveLink(link);
    });
    // The instance the user was in last is the one a later link goes to.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &handoff, [&handoff](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) handoff.markActive();
    });
    QObject::connect(&qv::ui::ShellController::instance(), &qv::ui::ShellController::homeShellRequested, &handoff,
                     [&handoff] { handoff.markActive(); });
}

}  // namespace

// An exception that gets this far has stopped a start-up step that the rest
// depends on: std::terminate ends the process and prints it, which is the
// answer, so main does not catch.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    // The process start in its order: each step depends on the ones above it,
    // so they stay in one place to be read top to bottom.
    // Before anything writes a file: the store and its journal, the
    // preferences, the logs and the view cache are the user's alone.
    qv::restrictNewFilesToOwner();
    // Video pictures are drawn through the media engine's OpenGL render
    // API, so the scene graph uses OpenGL on every platform (elsewhere than
    // Linux it would pick another API) unless a backend is asked for.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    // The scene graph packs small pictures (icons, avatars, the logo) into
    // one texture, 2048 x 1024 (8 MB) unless told otherwise. With a software
    // OpenGL (a desktop or virtual machine without a GPU driver) that texture
    // is the process's own memory, and the client's small pictures fill a
    // fraction of it; when one fills up the scene graph starts another.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "1024");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
    // The toolkit's binding first, so that platform services work before any
    // view exists.
    qv::app::QuorvaneApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quorvane"));
    QGuiApplication::setFont(qv::ui::AppTextStyles::applicationFont(QGuiApplication::font()));
    // Before any dialog or view exists, so that Qt's own texts are Chinese.
    qv::app::installQtTranslations(app);
    qv::app::installToolkitErrorRouting();
    // The chat screen's traces ("[GHOST] ...") come several to a message
    // sent or received: the console gets them only when they are asked for
    // (the start-up file log still takes them).
    // The device ids go to the console masked, as the log files have them.
    qv::setDebugConsolePrint([chatTrace = qEnvironmentVariableIsSet("QUORVANE_CHAT_TRACE")](const QString& line) {
        if (chatTrace || !line.startsWith(QLatin1String("[GHOST]"))) {
            qv::defaultDebugConsolePrint(qv::LogRedactor::maskIdentifyingValues(line));
        }
    });
    keepOwnFoldersToOwner();

    QQmlApplicationEngine engine;
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            qv::reportFrameworkError({error.toString(), QString(), QStringLiteral("qml")});
        }
    });
    // The link the program was started with goes to the running instance
    // the user was in last; without one that takes it, this start is the
    // client and its root view dispatches the link.
    const std::optional<QString> launchLink =
        qv::ui::DeepLinkService::launchLinkFromArguments(QCoreApplication::arguments());
    const std::unique_ptr<qv::ui::LinkHandoff> handoff = makeLinkHandoff();
    if (launchLink && handoff && handoff->forward(*launchLink)) {
        return 0;
    }
    qv::ui::DeepLinkService::instance().setLaunchLink(launchLink);
    if (handoff) {
        listenForLinks(*handoff);
    }
    qv::app::wireProcess(&engine);
    // Chat pictures, plain and enciphered, come through "image://qvmedia/".
    qv::ui::registerMediaImageProvider(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/App/qml/Main.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    auto& shell = qv::ui::ShellController::instance();
    shell.setWindow(window);

    // The boot's parts in the order their steps run; the HTTP layer and the
    // node service are the core's own.
    qv::BootParts parts;
    parts.media = qv::app::makeMediaStartup();
    parts.settings = std::make_shared<ShellSettingsLoad>();
    parts.loggers = qv::app::makeLoggerStartup();
    parts.application = std::make_shared<ClientStartup>();
    qv::StartupLogger& startupLogger = qv::StartupLogger::instance();
    // The start-up sequence applies the SDK's endpoints again once the
    // preferences are read, with the ones they name by then.
    qv::Bootstrap bootstrap(shell, std::make_shared<qv::BuiltinSdkWiring>(),
                            std::make_shared<qv::BootStepSequence>(std::move(parts), shell, startupLogger),
                            startupLogger, qv::StartupDiagnostics::instance());
    // The process wiring above made the first SDK wiring; the start-up
    // sequence makes the second once the preferences are read.
    qv::ProcessEntry entry(std::make_shared<qv::NoSdkWiring>(), bootstrap, qv::StartupFileLog::instance(),
                           qv::MonitoringConfigService::instance(), qv::CrashReporterClient::instance(),
                           std::make_shared<qv::StoredProcessPreferences>(
                               std::make_shared<qv::StartupPreferencesRecoveryLog>(startupLogger)));
    runProcessEntry(&entry);

    std::unique_ptr<qv::app::UiProbe> probe;
    if (QCoreApplication::arguments().contains(QStringLiteral("--ui-probe"))) {
        probe = std::make_unique<qv::app::UiProbe>(window);
    }
    const int code = app.exec();
    // The store closed in order, its write-ahead log folded into the file,
    // before the process goes.
    qv::ImDatabase::instance().closeAtExit();
    return code;
}
