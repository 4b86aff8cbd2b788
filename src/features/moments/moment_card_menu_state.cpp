#include "features/moments/moment_card_menu_state.h"

namespace qv {

void MomentCardMenuState::toggle() {
    if (menuOpen_) {
        close();
        return;
    }
    autoClose_.cancel();
    menuOpen_ = true;
    closing_ = false;
    Q_EMIT changed();
    autoClose_ = Clock::instance().singleShot(kAutoCloseMs, [this] { close(); });
}

void MomentCardMenuState::close() {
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
