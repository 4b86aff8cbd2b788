// The camera picture's beauty filter on small pictures: what each value
// does to the pixels, and that nothing happens at zero.

#include <gtest/gtest.h>

#include <QByteArray>
#include <functional>

#include "platform/linux/rtc/rtc_beauty_filter.h"

namespace {

using qv::platform::RtcBeautyFilter;

constexpr int kW = 8;
constexpr int kH = 6;
// Rows padded past the pixels, as a pool may hand them out.
constexpr int kStride = kW * 4 + 8;

struct Picture {
    QByteArray bytes = QByteArray(kStride * kH, char(0x11));  // padding marked
    uchar* at(int x, int y) { return reinterpret_cast<uchar*>(bytes.data()) + y * kStride + x * 4; }
    static Picture filled(std::function<void(int x, int y, uchar* p)> paint) {
        Picture pic;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) paint(x, y, pic.at(x, y));
        return pic;
    }
    Picture filtered(RtcBeautyFilter f) const {
        Picture out = *this;
        f.apply(reinterpret_cast<uchar*>(out.bytes.data()), kW, kH, kStride);
        return out;
    }
    // Sums of each channel over the pixels.
    int sum(int channel) {
        int s = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) s += at(x, y)[channel];
        return s;
    }
    // How much neighbouring pixels differ along the rows: texture.
    int texture() {
        int t = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 1; x < kW; ++x) t += std::abs(at(x, y)[1] - at(x - 1, y)[1]);
        return t;
    }
};

// A skin-like tone with a fine checker of texture on it.
Picture skin() {
    return Picture::filled([](int x, int y, uchar* p) {
        const int d = (x + y) % 2 ? 24 : -24;
        p[0] = uchar(190 + d);
        p[1] = uchar(140 + d);
        p[2] = uchar(120 + d);
        p[3] = 255;
    });
}

TEST(RtcBeautyFilter, EachValueDoesItsOwnThingAndZeroLeavesThePictureAlone) {
    Picture plain = skin();
    struct Case {
        const char* name;
        RtcBeautyFilter filter;
        std::function<bool(Picture&)> holds;
    };
    const Case cases[] = {
        {"zero is the identity", {0, 0, 0}, [&](Picture& p) { return p.bytes == plain.bytes; }},
        {"whiteness brightens every channel",
         {0, 9, 0},
         [&](Picture& p) {
             return p.sum(0) > plain.sum(0) && p.sum(1) > plain.sum(1) + kW * kH * 40 && p.sum(2) > plain.sum(2);
         }},
        {"ruddiness warms: more red, less blue, green kept",
         {0, 0, 9},
         [&](Picture& p) {
             return p.sum(0) > plain.sum(0) + kW * kH * 10 && p.sum(2) < plain.sum(2) && p.sum(1) == plain.sum(1);
         }},
        {"level smooths the texture and keeps the tone",
         {9, 0, 0},
         [&](Picture& p) {
             return p.texture() < plain.texture() / 3 && std::abs(p.sum(1) - plain.sum(1)) < kW * kH * 4;
         }},
        {"out of range is clamped, not wrapped",
         {40, 40, 40},
         [&](Picture& p) {
             return p.bytes == plain.filtered({9, 9, 9}).bytes;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture out = plain.filtered(c.filter);
        EXPECT_TRUE(c.holds(out));
        // Alpha and the rows' padding are never written.
        for (int y = 0; y < kH; ++y) {
            EXPECT_EQ(out.at(0, y)[3], 255);
            EXPECT_EQ(out.bytes.at(y * kStride + kW * 4), char(0x11));
        }
    }
}

TEST(RtcBeautyFilter, MoreLevelSmoothsMore) {
    Picture plain = skin();
    int last = plain.texture();
    for (int level : {3, 6, 9}) {
        const int t = plain.filtered({level, 0, 0}).texture();
        EXPECT_LT(t, last) << "level " << level;
        last = t;
    }
}

}  // namespace
