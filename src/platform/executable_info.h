#pragma once

#include <optional>
#include <string>

namespace qv::platform {

struct ExecutableVersion {
    std::string version;  // "1.2.3"
    std::string build;    // build number
    std::string product;  // product name, may be empty
    std::string company;  // company name, may be empty
    std::string appId;    // application identifier
};

// The version information of the running executable.
class ExecutableInfo {
public:
    virtual ~ExecutableInfo() = default;
    // nullopt when the executable carries no readable version information.
    virtual std::optional<ExecutableVersion> version() = 0;
    // Absolute path of the running executable.
    virtual std::string executablePath() = 0;
};

}  // namespace qv::platform
