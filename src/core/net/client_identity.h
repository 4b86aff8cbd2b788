#pragma once

#include <QString>

namespace qv {

// What identifies this client to the server: its version and its device
// id, each read when the client information is first needed.
class ClientIdentity {
public:
    virtual ~ClientIdentity() = default;
    virtual QString clientVersion() = 0;
    virtual QString deviceId() = 0;
};

// This installation's: the packaged version and the resolved device id.
class ProcessClientIdentity final : public ClientIdentity {
public:
    QString clientVersion() override;
    QString deviceId() override;
};

}  // namespace qv
