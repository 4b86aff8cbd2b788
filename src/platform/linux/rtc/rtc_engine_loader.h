#pragma once

#include <QString>
#include <memory>

#include "platform/linux/rtc/rtc_engine_module.h"

namespace qv::platform {

// Loads the engine's plugin library (from the directory, by default the
// executable's) and makes an engine with it. Null with the reason in *error
// when the library or its entry point is missing. The library stays loaded for the rest of the
// process: the engine's streaming threads may outlive any owner here.
std::unique_ptr<RtcEngine> loadRtcEngineModule(const RtcEngineModuleOptions& options, QString* error,
                                               const QString& directory = {});

// The engine of a client whose plugin library could not be loaded: it lists
// no devices (pages show that none was found) and refuses every room entry
// as unreachable, so that a call or meeting ends at once instead of waiting.
std::unique_ptr<RtcEngine> makeUnavailableRtcEngine();

}  // namespace qv::platform
