#include "platform/rtc/rtc_engine.h"

namespace qv::platform {

QString remoteLeaveReasonText(int reason) {
    switch (reason) {
        case 0:
            return QStringLiteral("主动退出");
        case 1:
            return QStringLiteral("超时掉线");
        case 2:
            return QStringLiteral("被踢出");
        default:
            return QStringLiteral("未知(%1)").arg(reason);
    }
}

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
