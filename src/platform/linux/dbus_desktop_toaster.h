#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "platform/desktop_toaster.h"

namespace qv::platform {

// Toasts through the freedesktop notification service on the session bus.
// A tap is the service's "default" action of a toast this process showed.
// Nothing here waits for the notification service: a slow or hung service
// must not stall the caller's thread, so every call to it is asynchronous.
class DbusDesktopToaster final : public DesktopToaster {
public:
    DbusDesktopToaster();
    ~DbusDesktopToaster() override;

    void initialize(const Registration& registration) override;
    void show(int id, const std::string& title, const std::string& body, const std::string& payload) override;
    // Watches the service's name on the session bus (no polling).
    void watchForFacility(std::function<void()> appeared) override;

private:
    class Listener;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<QObject> watcher_;
};

}  // namespace qv::platform
