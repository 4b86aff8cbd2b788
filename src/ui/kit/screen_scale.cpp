/*
 * Keeps the one window height that C++ and QML share, and signals each accepted change so that
 * bindings on the height factor recompute.
 */
#include "ui/kit/screen_scale.h"

#include <QJSEngine>
#include <algorithm>

namespace qv::ui {

ScreenScale& ScreenScale::instance() {
    static ScreenScale* scale = new ScreenScale(nullptr);  // lives for the process
    return *scale;
}

ScreenScale* ScreenScale::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could delete the shared instance.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

ScreenScale::ScreenScale(QObject* parent) : QObject(parent) {}

void ScreenScale::setWindowHeight(double height) {
    // Written as !(height > 0) so that NaN is refused too.
    if (height == windowHeight_ || !(height > 0)) {
        return;
    }
    windowHeight_ = height;
    Q_EMIT changed();
}

double ScreenScale::heightFactorFor(double windowHeight) {
    if (!(windowHeight > 0)) {
        return 1.0;
    }
    // A height of 500 gives 700 / 500 = 1.4, and 800 gives 1.
    return std::max(windowHeight, kMinimumDesignHeight) / windowHeight;
}

}  // namespace qv::ui
