#pragma once

// A fake of what identifies the client to the server: the test's version
// and device id, each read counted.

#include "core/net/client_identity.h"

namespace qv::test {

class FakeClientIdentity : public ClientIdentity {
public:
    QString version = QStringLiteral("1.0.0+7");
    QString device = QStringLiteral("device-under-test");
    int versionReads = 0;
    int deviceReads = 0;

    QString clientVersion() override {
        ++versionReads;
        return version;
    }
    QString deviceId() override {
        ++deviceReads;
        return device;
    }
};

}  // namespace qv::test
