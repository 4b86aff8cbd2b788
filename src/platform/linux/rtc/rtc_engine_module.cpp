/*
 * Makes a GStreamer engine for the program that loads this library, copying the caller's three
 * hooks into the engine's options; null options leave the defaults, and the caller owns the
 * returned pointer.
 */
#include "platform/linux/rtc/rtc_engine_module.h"

#include "platform/linux/rtc/gstreamer_rtc_engine.h"

extern "C" Q_DECL_EXPORT qv::platform::RtcEngine* quorvane_create_rtc_engine(
    const qv::platform::RtcEngineModuleOptions* options) {
    qv::platform::GstreamerRtcEngine::Options o;
    if (options) {
        o.relayUrlSource = options->relayUrlSource;
        o.print = options->print;
        o.deliverFrame = options->deliverFrame;
    }
    return new qv::platform::GstreamerRtcEngine(std::move(o));
}

// The entry point's type is the one the loader casts to.
static_assert(std::is_same_v<decltype(&quorvane_create_rtc_engine), qv::platform::RtcEngineModuleEntry>);
