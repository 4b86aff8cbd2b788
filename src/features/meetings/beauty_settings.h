#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv::platform {
class RtcEngine;
}

namespace qv::meetings {

// The camera picture's beauty filter: its four values, stored so that they
// carry over from meeting to meeting. A missing value reads as its default;
// stored values are taken as they are (a style other than 0 is natural).
struct BeautySettings {
    static constexpr const char* kStyleKey = "beauty_style";
    static constexpr const char* kLevelKey = "beauty_level";
    static constexpr const char* kWhitenessKey = "beauty_whiteness";
    static constexpr const char* kRuddyKey = "beauty_ruddy";

    int style = 1;  // 0 smooth ("光滑"), any other value natural ("自然")
    int level = 6;  // smoothing ("磨皮"), 0..9
    int whiteness = 3;
    int ruddy = 2;

    friend bool operator==(const BeautySettings&, const BeautySettings&) = default;
};

// Where a beauty panel's values go: the meeting's media room, which knows
// whether it has an engine to give them to.
class BeautyApplier {
public:
    virtual ~BeautyApplier() = default;
    virtual void applyBeauty(const BeautySettings& settings) = 0;
};

// Applies to an engine (nothing without one) with the room's log line.
class EngineBeautyApplier : public BeautyApplier {
public:
    using PrintFn = void (*)(const QString&);
    explicit EngineBeautyApplier(platform::RtcEngine* engine, PrintFn print = nullptr)
        : engine_(engine), print_(print) {}
    void applyBeauty(const BeautySettings& settings) override;

private:
    platform::RtcEngine* engine_;
    PrintFn print_;
};

}  // namespace qv::meetings
