#include "features/moments/moment_card_menu_state.h"

namespace qv {

void MomentCardMenuState::toggleActionMenu() {
    if (menuOpen_) {
        closeActionMenu();
        return;
    }
    autoClose_.cancel();
    menuOpen_ = true;
    closing_ = false;
    Q_EMIT changed();
    autoClose_ = Clock::instance().singleShot(kAutoCloseMs, [this] { closeActionMenu(); });
}

void MomentCardMenuState::closeActionMenu() {
    autoClose_.cancel();
    if (!menuOpen_ || closing_) return;
    closing_ = true;
    Q_EMIT changed();
    closeEnd_ = Clock::instance().singleShot(kAnimationMs, [this] {
        menuOpen_ = false;
        closing_ = false;
        Q_EMIT changed();
    });
}

}  // namespace qv
