#include "platform/linux/rtc/rtc_beauty_filter.h"

#include <QByteArray>
#include <array>
#include <vector>

namespace qv::platform {

namespace {

// Per-channel lookup tables for the colour part: one pass over the picture
// with three table reads per pixel, whatever the settings.
struct BeautyTables {
    std::array<uchar, 256> red, green, blue;
};

BeautyTables beautyTablesFor(int whiteness, int ruddiness) {
    BeautyTables t{};
    const double lift = whiteness * 0.06;   // 9: 54 % of the way to white
    const double warm = ruddiness * 0.035;  // 9: red 31 % nearer full, blue 22 % lower
    for (int v = 0; v < 256; ++v) {
        const double w = v + (255 - v) * lift;
        t.red[v] = uchar(qBound(0.0, w + (255 - w) * warm + 0.5, 255.0));
        t.green[v] = uchar(qBound(0.0, w + 0.5, 255.0));
        t.blue[v] = uchar(qBound(0.0, w * (1.0 - warm * 0.7) + 0.5, 255.0));
    }
    return t;
}

// Blends each pixel with its 3x3 box mean (edges use the nearest rows and
// columns), weighted by strength in 1/256ths.
void beautySmooth(uchar* rgba, int width, int height, int stride, int strength) {
    if (width < 3 || height < 3 || strength <= 0) return;
    // Horizontal sums of three, per row, then vertical sums of those.
    QByteArray copy(reinterpret_cast<const char*>(rgba), qsizetype(stride) * height);
    const auto* src = reinterpret_cast<const uchar*>(copy.constData());
    std::vector<quint16> rowSums(size_t(width) * 3 * 3);  // three rows of sums, rolling
    auto sumRow = [&](int y, quint16* out) {
        const uchar* row = src + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int l = x > 0 ? x - 1 : 0;
            const int r = x < width - 1 ? x + 1 : width - 1;
            for (int c = 0; c < 3; ++c) {
                out[x * 3 + c] = quint16(row[l * 4 + c] + row[x * 4 + c] + row[r * 4 + c]);
            }
        }
    };
    quint16* rows[3] = {rowSums.data(), rowSums.data() + width * 3, rowSums.data() + width * 6};
    sumRow(0, rows[0]);
    sumRow(0, rows[1]);
    sumRow(1, rows[2]);
    for (int y = 0; y < height; ++y) {
        uchar* out = rgba + qsizetype(y) * stride;
        const uchar* in = src + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int i = x * 3 + c;
                const int mean = (rows[0][i] + rows[1][i] + rows[2][i] + 4) / 9;
                const int own = in[x * 4 + c];
                out[x * 4 + c] = uchar(own + (((mean - own) * strength) >> 8));
            }
        }
        // Roll the window down one row.
        quint16* oldest = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = oldest;
        sumRow(y + 2 < height ? y + 2 : height - 1, rows[2]);
    }
}

}  // namespace

void RtcBeautyFilter::apply(uchar* rgba, int width, int height, int stride) const {
    if (isIdentity() || !rgba || width <= 0 || height <= 0) return;
    const int l = qBound(0, level, 9);
    const int w = qBound(0, whiteness, 9);
    const int r = qBound(0, ruddiness, 9);
    beautySmooth(rgba, width, height, stride, l * 256 / 9);
    if (w == 0 && r == 0) return;
    const BeautyTables t = beautyTablesFor(w, r);
    for (int y = 0; y < height; ++y) {
        uchar* p = rgba + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = t.red[p[0]];
            p[1] = t.green[p[1]];
            p[2] = t.blue[p[2]];
        }
    }
}

}  // namespace qv::platform
