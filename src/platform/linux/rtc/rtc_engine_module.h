#pragma once

#include <QString>
#include <functional>

#include "platform/rtc/rtc_engine.h"

// The engine's plugin library: GStreamer and everything over it live in a
// shared library that the client loads when a call, a meeting or the devices
// page first asks for the engine, so that none of it is mapped before.
// Only this entry point crosses the library's edge.
namespace qv::platform {

struct RtcEngineModuleOptions {
    // The relay's control socket, asked at each room entry.
    std::function<QString()> relayUrlSource;
    // The console print; never given a credential.
    std::function<void(const QString&)> print;
    // The client's video views (the library's own registry is not the
    // client's): answers whether a view took the frame.
    std::function<bool(qint64 viewId, const RtcVideoFrame& frame)> deliverFrame;
};

using RtcEngineModuleEntry = RtcEngine* (*)(const RtcEngineModuleOptions* options);

inline constexpr const char* kRtcEngineModuleEntryName = "quorvane_create_rtc_engine";
inline constexpr const char* kRtcEngineModuleFileName = "quorvane-rtc";

}  // namespace qv::platform
