/*
 * Computes the list pane's width from the total width, the layout mode and a fraction that
 * dragging changes. The fraction is what is kept, so the pane scales with the window, and its
 * limits are applied both when dragging and when the width is read.
 */
#include "ui/shell/split_view_state.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/layout_mode.h"

namespace qv::ui {

SplitViewState::SplitViewState(QObject* parent) : QObject(parent) {}

void SplitViewState::setMode(int mode) {
    if (mode == mode_) {
        return;
    }
    // The starting fraction is chosen only while mode_ is negative; later mode switches keep the
    // one the user dragged to.
    if (mode_ < 0) {
        fraction_ = mode == int(LayoutMode::tablet) ? 0.35 : 0.3;
    }
    mode_ = mode;
    Q_EMIT layoutChanged();
}

void SplitViewState::setTotalWidth(double width) {
    if (width == totalWidth_) {
        return;
    }
    totalWidth_ = width;
    Q_EMIT layoutChanged();
}

double SplitViewState::minimumListWidth() const { return mode_ == int(LayoutMode::tablet) ? 200 : 220; }

double SplitViewState::clampFraction(double fraction) const {
    // In tablet mode with 500 available, low is 200 / 500 = 0.4, so a fraction of 0.35 is raised
    // to 0.4 and the list stays 200 wide.
    const double low = minimumListWidth() / available();
    // A maximum below the minimum can only happen when the detail pane is
    // about to vanish; the minimum wins then.
    return std::max(low, std::min(fraction, kMaximumFraction));
}

double SplitViewState::listWidth() const {
    const double width = available();
    if (!showsDetail()) {
        return std::max(0.0, totalWidth_ - kRailWidth);
    }
    return std::round(width * clampFraction(fraction_));
}

void SplitViewState::dragStart() {
    dragging_ = true;
    Q_EMIT layoutChanged();
}

void SplitViewState::dragUpdate(double dx) {
    const double width = available();
    if (width <= 0) {
        return;
    }
    // dx is added to the fraction already moved, so it must be the step since the last update, not
    // since the drag began. At 500 wide, 0.4 and a dx of 50 give 250 / 500 = 0.5 before clamping.
    fraction_ = clampFraction((fraction_ * width + dx) / width);
    Q_EMIT layoutChanged();
}

void SplitViewState::dragEnd() {
    dragging_ = false;
    Q_EMIT layoutChanged();
}

}  // namespace qv::ui
