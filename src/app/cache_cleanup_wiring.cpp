/*
 * Builds the Linux cache clean-up service from the device's cache folders and an adapter that
 * gives this process's id, its executable's path and a way to end it.
 */
#include "app/cache_cleanup_wiring.h"

#include <QCoreApplication>

#include "features/settings/cache_cleanup_service.h"
#include "platform/platform.h"
#include "ui/shell/shell_controller.h"

namespace qv::app {
namespace {

// This client's process; its shutdown is the window's orderly quit.
class ShellRestartedProcess final : public settings::RestartedProcess {
public:
    qint64 processId() override { return QCoreApplication::applicationPid(); }
    // The platform's std::string is read as UTF-8.
    QString executablePath() override {
        return QString::fromStdString(platform::Platform::instance().executable().executablePath());
    }
    void quit() override { ui::ShellController::instance().windowService().quit(); }
};

}  // namespace

std::shared_ptr<settings::CacheCleanupService> makeCacheCleanup() {
    // Each call makes a new service; the process adapter keeps no state.
    return std::make_shared<settings::LinuxCacheCleanupService>(std::make_shared<settings::DeviceCacheFolders>(),
                                                                std::make_shared<ShellRestartedProcess>());
}

}  // namespace qv::app
