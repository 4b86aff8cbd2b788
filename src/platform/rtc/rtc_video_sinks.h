#pragma once

#include <functional>

#include "platform/rtc/rtc_types.h"

namespace qv::platform {

// Where an engine hands decoded pictures: the video views of the process,
// by view id. A view registers when it is created (and so learns its id)
// and unregisters before it goes; a frame for an id with no view is
// dropped. UI thread only.
class RtcVideoSinks {
public:
    using Sink = std::function<void(const RtcVideoFrame&)>;

    static qint64 add(Sink sink);
    static void remove(qint64 viewId);
    // Answers whether a view took the frame.
    static bool deliver(qint64 viewId, const RtcVideoFrame& frame);
};

}  // namespace qv::platform
