#pragma once

#include <memory>

#include "platform/desktop_toaster.h"
#include "platform/executable_info.h"
#include "platform/instance_launcher.h"
#include "platform/machine_identity.h"
#include "platform/platform_paths.h"
#include "platform/process_probe.h"
#include "platform/protected_store.h"
#include "platform/screen_wake_lock.h"

namespace qv::platform {

// The set of platform services of the process. Production code reaches them
// through Platform::instance(); tests install a set made of fakes.
class Platform {
public:
    struct Parts {
        std::unique_ptr<PlatformPaths> paths;
        std::unique_ptr<ProtectedStore> protectedStore;
        std::unique_ptr<MachineIdentity> machine;
        std::unique_ptr<ExecutableInfo> executable;
        std::unique_ptr<ProcessProbe> processes;
        std::unique_ptr<InstanceLauncher> launcher;
        std::unique_ptr<DesktopToaster> toaster;
        std::unique_ptr<ScreenWakeLock> wakeLock;  // absent: the screen keeps its settings
    };

    explicit Platform(Parts parts);
    ~Platform();

    PlatformPaths& paths() { return *parts_.paths; }
    ProtectedStore& protectedStore() { return *parts_.protectedStore; }
    MachineIdentity& machine() { return *parts_.machine; }
    ExecutableInfo& executable() { return *parts_.executable; }
    ProcessProbe& processes() { return *parts_.processes; }
    // Throws PlatformError when the set has no launcher.
    InstanceLauncher& launcher();
    // Throws PlatformError when the set has no toaster.
    DesktopToaster& toaster();
    // A lock that does nothing when the set has none.
    ScreenWakeLock& screenWakeLock();

    // The native services of this operating system. The protected store is
    // chosen on first use, since it may need the folders.
    static std::unique_ptr<Platform> createNative();

    static Platform& instance();
    // Installs a set (nullptr restores the native one); the caller keeps it.
    static void setInstance(Platform* platform);

private:
    Parts parts_;
};

}  // namespace qv::platform
