/*
 * Holds the process's one engine and the factory that makes it, and words the leave reasons for
 * the log.
 */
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

struct ProcessEngine {
    std::shared_ptr<RtcEngineFactory> factory = std::make_shared<NoRtcEngineFactory>();
    // Declared after factory, so it is destroyed before it at process end.
    std::unique_ptr<RtcEngine> engine;
};

ProcessEngine& processEngine() {
    static ProcessEngine s;
    return s;
}

}  // namespace

std::unique_ptr<RtcEngine> NoRtcEngineFactory::make() { return nullptr; }

RtcEngine* RtcEngine::instance() {
    ProcessEngine& s = processEngine();
    // A null result is not remembered: the factory is asked again on the next call.
    if (!s.engine) {
        s.engine = s.factory->make();
    }
    return s.engine.get();
}

void RtcEngine::attach(std::shared_ptr<RtcEngineFactory> factory) {
    ProcessEngine& s = processEngine();
    // Pointers obtained earlier from instance() dangle from here on; the next instance() call uses
    // the new factory.
    s.engine.reset();
    s.factory = factory ? std::move(factory) : std::make_shared<NoRtcEngineFactory>();
}

}  // namespace qv::platform
