#include "ui/shell/desktop_window_service.h"

#include <QScreen>

namespace qv::ui {

QCoro::Task<void> DesktopWindowService::initialize() {
    if (!window_) {
        co_return;
    }
    window_->setTitle(QStringLiteral("Quorvane"));
    if (setUpDone_) {
        co_return;
    }
    window_->setFlags(window_->flags() | Qt::Window | Qt::FramelessWindowHint);
    window_->setColor(Qt::white);
    window_->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
    window_->resize(kWidth, kHeight);
    if (QScreen* screen = window_->screen()) {
        const QRect area = screen->availableGeometry();
        window_->setPosition(area.x() + (area.width() - kWidth) / 2,
                             area.y() + (area.height() - kHeight) / 2);
    }
    wantShown_ = true;
    showWhenReady();
    setUpDone_ = true;
}

void DesktopWindowService::deferFirstFrame() {
    deferred_ = true;
}

void DesktopWindowService::allowFirstFrame() {
    deferred_ = false;
    showWhenReady();
}

void DesktopWindowService::showWhenReady() {
    if (!window_ || !wantShown_ || deferred_) {
        return;
    }
    window_->show();
    window_->requestActivate();
}

}  // namespace qv::ui
