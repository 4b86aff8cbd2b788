#pragma once

#include <QtGlobal>

namespace qv::platform {

// The camera picture's beauty filter, applied in place to RGBA rows before
// the picture is shown and encoded. Each value runs 0..9 (outside is
// clamped); all three at 0 leave the picture untouched.
// - level smooths: each pixel is blended with the mean of its 3x3
//   neighbourhood, fully at 9, which softens skin texture and noise;
// - whiteness brightens: every channel is lifted towards white;
// - ruddiness warms: red is lifted, blue lowered a little.
struct RtcBeautyFilter {
    int level = 0;
    int whiteness = 0;
    int ruddiness = 0;

    bool isIdentity() const { return level <= 0 && whiteness <= 0 && ruddiness <= 0; }
    void apply(uchar* rgba, int width, int height, int stride) const;
};

}  // namespace qv::platform
