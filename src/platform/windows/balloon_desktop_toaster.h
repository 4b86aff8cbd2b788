#pragma once

#include <windows.h>

#include <string>

#include "platform/desktop_toaster.h"

namespace qv::platform {

// Toasts as notification-area balloons of a hidden icon that carries the
// activator GUID; the process takes the application user model id, so the
// notification centre files the toasts under the program. A click on the
// balloon is the tap, with the payload of the balloon shown last (Windows
// shows one balloon of an icon at a time).
class BalloonDesktopToaster final : public DesktopToaster {
public:
    BalloonDesktopToaster() = default;
    ~BalloonDesktopToaster() override;

    void initialize(const Registration& registration) override;
    void show(int id, const std::string& title, const std::string& body, const std::string& payload) override;

    // The window procedure's part (public for the procedure only).
    void balloonClicked();

private:
    Registration registration_;
    HWND window_ = nullptr;
    GUID guid_{};
    bool iconAdded_ = false;
    std::string lastPayload_;
};

}  // namespace qv::platform
