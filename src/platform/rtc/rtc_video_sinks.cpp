/*
 * Keeps the sinks in one process-wide table and routes a frame to the sink of its view id.
 */
#include "platform/rtc/rtc_video_sinks.h"

#include <QHash>

namespace qv::platform {

namespace {
struct Registry {
    QHash<qint64, RtcVideoSinks::Sink> sinks;
    qint64 next = 1;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

qint64 RtcVideoSinks::add(Sink sink) {
    Registry& r = registry();
    // Ids count up from 1 and are not reused, so a late frame for a removed view finds no sink.
    const qint64 id = r.next++;
    r.sinks.emplace(id, std::move(sink));
    return id;
}

void RtcVideoSinks::remove(qint64 viewId) { registry().sinks.remove(viewId); }

bool RtcVideoSinks::deliver(qint64 viewId, const RtcVideoFrame& frame) {
    const auto it = registry().sinks.constFind(viewId);
    if (it == registry().sinks.cend()) {
        return false;
    }
    // A copy: the sink may remove itself while it runs.
    const Sink sink = it.value();
    sink(frame);
    return true;
}

}  // namespace qv::platform
