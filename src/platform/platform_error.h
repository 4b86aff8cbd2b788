#pragma once

#include <stdexcept>
#include <string>

namespace qv::platform {

// A platform facility could not answer (a folder it cannot name, a store it
// cannot open). Callers decide the fallback.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace qv::platform
