#pragma once

#include <functional>

namespace qv {

// The step that wires the SDK, run by the process entry and again by the
// bootstrap. The default initialises ChatSdk with the built-in endpoints;
// the wiring of the hook records replaces it with its own, which must be
// safe to run twice.
using SdkWiringStep = std::function<void()>;
void setSdkWiringStep(SdkWiringStep step);
void wireSdk();
void defaultWireSdk();

}  // namespace qv
