#pragma once

#include <cstdint>

namespace qv::platform {

// Whether a recorded process still runs, asked of the operating system's
// process interface (never by running and parsing a listing command).
class ProcessProbe {
public:
    virtual ~ProcessProbe() = default;
    virtual int64_t currentPid() = 0;
    virtual bool isRunning(int64_t pid) = 0;
};

}  // namespace qv::platform
