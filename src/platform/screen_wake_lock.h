#pragma once

#include <string>

namespace qv::platform {

// Keeps the screen saver and the display's power saving away while the user
// talks or watches (a call), without a touch of the mouse or the keyboard.
// hold() and release() never wait for the desktop and never throw: a desktop
// that offers no such facility leaves the screen to its own settings.
class ScreenWakeLock {
public:
    virtual ~ScreenWakeLock() = default;

    // Repeated holds are one hold; the reason is shown by desktops that list
    // what keeps the screen awake.
    virtual void hold(const std::string& reason) = 0;
    virtual void release() = 0;
    // Whether a hold was asked for and not released since.
    virtual bool held() const = 0;
};

// For platforms, and platform sets, without the facility.
class NoScreenWakeLock final : public ScreenWakeLock {
public:
    void hold(const std::string&) override { held_ = true; }
    void release() override { held_ = false; }
    bool held() const override { return held_; }

private:
    bool held_ = false;
};

}  // namespace qv::platform
