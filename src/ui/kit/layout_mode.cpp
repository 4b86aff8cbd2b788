#include "ui/kit/layout_mode.h"

namespace qv::ui {

LayoutMode layoutModeFor(double width) {
    if (width >= kDesktopMinWidth) {
        return LayoutMode::desktop;
    }
    if (width >= kTabletMinWidth) {
        return LayoutMode::tablet;
    }
    return LayoutMode::mobile;
}

}  // namespace qv::ui
