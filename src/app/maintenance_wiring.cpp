#include "app/maintenance_wiring.h"

#include <QCoreApplication>
#include <QUrl>

#include "features/account/forced_update_prompt.h"
#include "features/settings/cache_cleanup_service.h"
#include "features/settings/update_info.h"
#include "ui/seams/update_prompt.h"
#include "platform/platform.h"
#include "ui/shell/shell_controller.h"

namespace qv::app {
namespace {

// This client's process; its shutdown is the window's orderly quit.
class ShellRestartedProcess final : public settings::RestartedProcess {
public:
    qint64 processId() override { return QCoreApplication::applicationPid(); }
    QString executablePath() override {
        return QString::fromStdString(platform::Platform::instance().executable().executablePath());
    }
    void quit() override { ui::ShellController::instance().windowService().quit(); }
};

}  // namespace

void wireMaintenance() {
    settings::CacheCleanupService::install(std::make_unique<settings::LinuxCacheCleanupService>(
        std::make_shared<settings::DeviceCacheFolders>(), std::make_shared<ShellRestartedProcess>()));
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
