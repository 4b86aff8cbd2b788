#pragma once

#include <optional>
#include <string>

namespace qv::platform {

// Secrets at rest, bound to the current operating-system user. Names and
// values are UTF-8 texts. Failures throw PlatformError.
class ProtectedStore {
public:
    virtual ~ProtectedStore() = default;

    virtual std::optional<std::string> read(const std::string& name) = 0;
    virtual void write(const std::string& name, const std::string& value) = 0;
    virtual void remove(const std::string& name) = 0;
    // Which facility holds the secrets, for diagnostics ("keyring", "file").
    virtual std::string backend() const = 0;
};

}  // namespace qv::platform
