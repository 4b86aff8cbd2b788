#pragma once

#include <memory>
#include <string>

#include "platform/screen_wake_lock.h"

namespace qv::platform {

// The screen-saver inhibition of the freedesktop screen-saver service on the
// session bus. Every call to the service is asynchronous, so a slow or hung
// desktop never stalls the caller; the inhibition's cookie arrives later,
// and a release asked for before it came is carried out when it comes.
// Without a session bus, or without the service on it, it does nothing.
// Lives on a thread with an event loop (the UI thread).
class DbusScreenWakeLock final : public ScreenWakeLock {
public:
    explicit DbusScreenWakeLock(std::string appName);
    ~DbusScreenWakeLock() override;

    void hold(const std::string& reason) override;
    void release() override;
    bool held() const override;
    // Whether the service granted the hold and this lock keeps its cookie.
    bool inhibited() const;

private:
    class State;
    std::unique_ptr<State> state_;
};

}  // namespace qv::platform
