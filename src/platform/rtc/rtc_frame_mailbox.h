#pragma once

#include <mutex>
#include <optional>

#include "platform/rtc/rtc_types.h"

namespace qv::platform {

// Hands decoded pictures from a streaming thread to the UI thread with at
// most one wake-up outstanding: a picture that arrives while the last one
// still waits replaces it, so a UI thread that falls behind shows the
// newest picture and never works through a backlog of stale ones.
class RtcFrameMailbox {
public:
    // Any thread. Answers whether the caller must wake the receiver: true
    // when nothing was waiting, false when the waiting picture was replaced
    // and the wake-up already on its way will carry this one.
    bool put(RtcVideoFrame frame);
    // The receiver's thread: the waiting picture, if any; afterwards the
    // next put wakes it again.
    std::optional<RtcVideoFrame> take();

private:
    std::mutex mutex_;
    std::optional<RtcVideoFrame> waiting_;
};

}  // namespace qv::platform
