#pragma once

#include <QByteArray>
#include <atomic>
#include <functional>

#include "platform/linux/rtc/rtc_beauty_filter.h"
#include "platform/rtc/rtc_types.h"

typedef struct _GstElement GstElement;

namespace qv::platform {

// One outgoing stream: a source (device or test source), the encoder and
// the RTP payloader, whose packets go to onPacket on a streaming thread.
// Video streams also hand RGBA frames of what they send to onPreview (on a
// streaming thread too). Stopping (or destroying) waits for the streaming
// threads, so no callback runs after it.
class RtcSendStream {
public:
    enum class Kind { Audio, Video };
    struct Config {
        Kind kind = Kind::Audio;
        GstElement* source = nullptr;  // taken over
        int width = 320;
        int height = 180;
        int fps = 15;
        int bitrateKbps = 300;
        std::function<void(const char* data, qsizetype size)> onPacket;
        std::function<void(RtcVideoFrame frame)> onPreview;
    };

    explicit RtcSendStream(Config config);
    ~RtcSendStream();
    RtcSendStream(const RtcSendStream&) = delete;
    RtcSendStream& operator=(const RtcSendStream&) = delete;

    bool isRunning() const { return pipeline_ != nullptr; }
    // Audio: silence instead of the source.
    void setMuted(bool muted);
    // Video: whiteness brightens, ruddiness warms, level smooths (0..9).
    void setBeauty(int level, int whiteness, int ruddiness);
    // The filter as last set (read on the streaming thread).
    RtcBeautyFilter beautyFilter() const { return {beauty_[0].load(), beauty_[1].load(), beauty_[2].load()}; }
    int width() const { return config_.width; }
    int height() const { return config_.height; }

private:
    Config config_;
    GstElement* pipeline_ = nullptr;
    std::atomic<int> beauty_[3] = {0, 0, 0};
};

// One incoming stream of one remote member: RTP pushed in on the UI
// thread, decoded audio levels or RGBA frames out on a streaming thread.
class RtcReceiveStream {
public:
    enum class Kind { Audio, Video };
    struct Config {
        Kind kind = Kind::Audio;
        GstElement* speaker = nullptr;  // audio playback element, taken over; null plays nothing
        std::function<void(RtcVideoFrame frame)> onFrame;
    };

    explicit RtcReceiveStream(Config config);
    ~RtcReceiveStream();
    RtcReceiveStream(const RtcReceiveStream&) = delete;
    RtcReceiveStream& operator=(const RtcReceiveStream&) = delete;

    void push(const char* rtp, qsizetype size);
    // The root mean square of the last decoded audio, 0..1.
    double audioLevel() const { return level_.load(); }
    void setPlaybackMuted(bool muted);

private:
    Config config_;
    GstElement* pipeline_ = nullptr;
    GstElement* appsrc_ = nullptr;
    std::atomic<double> level_{0};
};

}  // namespace qv::platform
