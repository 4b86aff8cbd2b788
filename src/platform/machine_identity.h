#pragma once

#include <string>

namespace qv::platform {

// What the operating system says about this machine.
class MachineIdentity {
public:
    virtual ~MachineIdentity() = default;

    // The machine's own id; the empty text when the machine has none.
    // Throws PlatformError when the device information cannot be read.
    virtual std::string machineId() = 0;
    // The computer name; throws PlatformError when it cannot be read.
    virtual std::string computerName() = 0;
    // The network host name; throws PlatformError when it cannot be read.
    virtual std::string hostName() = 0;
    // The operating system's name and version, for diagnostics.
    virtual std::string osVersion() = 0;
};

}  // namespace qv::platform
