#include "app/maintenance_wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include "core/sdk/sdk_paths.h"
#include "features/account/forced_update_prompt.h"
#include "features/settings/cache_cleanup_service.h"
#include "features/settings/update_info.h"
#include "ui/seams/update_prompt.h"
#include "platform/platform.h"
#include "ui/shell/shell_controller.h"

namespace qv::app {
namespace {}  // namespace

void wireMaintenance() {
    settings::LinuxCacheCleanupOptions cache;
    cache.cacheDirectory = [] { return qv::cacheDirectory(); };
    // Beside the support files, which a clean-up never touches.
    cache.helperDirectory = [] { return QDir(supportDirectory()).filePath(QStringLiteral("cleanup")); };
    cache.temporaryFiles = [] { return temporaryDirectory(); };
    cache.processId = [] { return QCoreApplication::applicationPid(); };
    cache.executablePath = [] {
        return QString::fromStdString(platform::Platform::instance().executable().executablePath());
    };
    cache.quit = [] { ui::ShellController::instance().windowService().quit(); };
    settings::CacheCleanupService::install(std::make_unique<settings::LinuxCacheCleanupService>(std::move(cache)));
    // A forced update (a refused login, a forced logout) shows in the same
    // dialog as a found one, which then cannot be closed.
    ForcedUpdatePrompt& forced = ForcedUpdatePrompt::instance();
    QObject::connect(&forced, &ForcedUpdatePrompt::changed, &ui::UpdatePrompt::instance(), [&forced] {
        if (!forced.shown()) return;
        ui::UpdatePrompt::instance().show(
            settings::UpdateInfo::forced(forced.forceUpdate(), forced.inAppUpdate(), forced.notes(), forced.updateUrl())
                .toMap());
    });
}

}  // namespace qv::app
