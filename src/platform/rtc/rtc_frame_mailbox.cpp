#include "platform/rtc/rtc_frame_mailbox.h"

namespace qv::platform {

bool RtcFrameMailbox::put(RtcVideoFrame frame) {
    std::optional<RtcVideoFrame> replaced;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        wake = !waiting_.has_value();
        // The replaced picture is freed outside the lock: its buffer may go
        // back to a decoder's pool.
        replaced.swap(waiting_);
        waiting_ = std::move(frame);
    }
    return wake;
}

std::optional<RtcVideoFrame> RtcFrameMailbox::take() {
    std::lock_guard lock(mutex_);
    std::optional<RtcVideoFrame> out;
    out.swap(waiting_);
    return out;
}

}  // namespace qv::platform
