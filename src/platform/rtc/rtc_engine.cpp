#include "platform/rtc/rtc_engine.h"

namespace qv::platform {

namespace {

struct EngineSlot {
    RtcEngine::Factory factory;
    std::unique_ptr<RtcEngine> engine;
};

EngineSlot& slot() {
    static EngineSlot s;
    return s;
}

}  // namespace

RtcEngine* RtcEngine::instance() {
    EngineSlot& s = slot();
    if (!s.engine && s.factory) {
        s.engine = s.factory();
    }
    return s.engine.get();
}

void RtcEngine::setFactory(Factory factory) {
    EngineSlot& s = slot();
    s.engine.reset();
    s.factory = std::move(factory);
}

}  // namespace qv::platform
