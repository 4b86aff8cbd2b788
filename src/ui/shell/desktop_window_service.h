#pragma once

#include <QPointer>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include "core/logging/first_frame_hold.h"

namespace qv::ui {

// The main window's set-up. Every initialize sets the title to the product
// name; the first one also sizes it 1200 x 800 centred on its screen, with a
// minimum of 800 x 600, a white background and the program's own title bar
// in place of the system's, and shows and focuses it once the first frame
// may be drawn.
class DesktopWindowService : public FirstFrameBinding {
public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 800;
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;

    void setWindow(QQuickWindow* window) { window_ = window; }
    QQuickWindow* window() const { return window_; }

    QCoro::Task<void> initialize();
    bool setUpDone() const { return setUpDone_; }

    void deferFirstFrame() override;
    void allowFirstFrame() override;
    bool firstFrameDeferred() const { return deferred_; }

private:
    void showWhenReady();

    QPointer<QQuickWindow> window_;
    bool setUpDone_ = false;
    bool wantShown_ = false;
    bool deferred_ = false;
};

}  // namespace qv::ui
