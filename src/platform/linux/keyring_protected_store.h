#pragma once

#include <string>

#include "platform/protected_store.h"

namespace qv::platform {

// Secrets in the desktop keyring (Secret Service or KWallet), one entry per
// name under the service name.
class KeyringProtectedStore final : public ProtectedStore {
public:
    explicit KeyringProtectedStore(std::string service);

    // Whether a keyring service answers on the session bus.
    static bool available();

    std::optional<std::string> read(const std::string& name) override;
    void write(const std::string& name, const std::string& value) override;
    void remove(const std::string& name) override;
    std::string backend() const override { return "keyring"; }

private:
    std::string service_;
};

}  // namespace qv::platform
