#pragma once

#include <cstdint>

namespace qv::platform {

// Starts a further instance of the client (another account side by side).
class InstanceLauncher {
public:
    virtual ~InstanceLauncher() = default;

    // Starts the running executable again, with no arguments, as a process of
    // its own that outlives this one and shares no console, terminal or open
    // file with it. Answers the new process id; throws PlatformError when the
    // process cannot be started.
    virtual int64_t launchInstance() = 0;
};

}  // namespace qv::platform
