/*
 * Each radius has its own static, so the two are fixed separately, each by its first call.
 */
#include "ui/kit/app_radii.h"

#include "ui/kit/screen_scale.h"

namespace qv::ui {

double AppRadii::radius4() {
    static const double radius = ScreenScale::instance().r(4);
    return radius;
}

double AppRadii::radius14() {
    static const double radius = ScreenScale::instance().r(14);
    return radius;
}

}  // namespace qv::ui
