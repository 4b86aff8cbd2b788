#pragma once

namespace qv {

// The wiring of the SDK that the process entry and the bootstrap run, each
// once; the application's must be safe to run twice.
class SdkWiring {
public:
    virtual ~SdkWiring() = default;
    virtual void wire() = 0;
};

// The SDK with its built-in endpoints alone: what the process entry and
// the bootstrap run when they are given no wiring of their own.
class BuiltinSdkWiring final : public SdkWiring {
public:
    void wire() override;
};

// The wiring of a process whose SDK was wired before (the application's
// process entry, after the process wiring; tests of the boot alone).
class NoSdkWiring final : public SdkWiring {
public:
    void wire() override {}
};

// Initialises ChatSdk with the endpoints the preferences name by now (the
// built-in ones until a node was applied).
void defaultWireSdk();

}  // namespace qv
