#include "ui/kit/page_routes.h"

namespace qv::ui {
namespace {

// Quartic ease-out and ease-in, as QML Bezier lists ending at (1, 1).
const QVariantList kQuarticOut{0.165, 0.84, 0.44, 1.0, 1.0, 1.0};
const QVariantList kQuarticIn{0.895, 0.03, 0.685, 0.22, 1.0, 1.0};

}  // namespace

QVariantList PageRoutes::forwardCurve(Kind kind) { return kind == Fade ? QVariantList{} : kQuarticOut; }

QVariantList PageRoutes::backCurve(Kind kind) {
    switch (kind) {
        case SlideFade:
            return kQuarticIn;
        case Dialog:
            return kQuarticOut;
        case Fade:
            return {};
    }
    return {};
}

}  // namespace qv::ui
