#pragma once

// A fake of where the SDK applies its endpoints: each apply recorded, with
// what the test sets run during it.

#include <functional>

#include "core/sdk/chat_sdk.h"

namespace qv::test {

class FakeEndpointsTarget final : public EndpointsTarget {
public:
    QList<ServerEndpoints> applied;
    // Run inside apply, for a test that looks at the SDK's state meanwhile.
    std::function<void()> during;

    void apply(const ServerEndpoints& endpoints) override {
        applied << endpoints;
        if (during) during();
    }
};

}  // namespace qv::test
