#pragma once

#include <memory>

#include "platform/desktop_toaster.h"

namespace qv::platform {

// Toasts through the freedesktop notification service on the session bus.
// A tap is the service's "default" action of a toast this process showed.
class DbusDesktopToaster final : public DesktopToaster {
public:
    DbusDesktopToaster();
    ~DbusDesktopToaster() override;

    void initialize(const Registration& registration) override;
    void show(int id, const std::string& title, const std::string& body, const std::string& payload) override;

private:
    class Listener;
    std::unique_ptr<Listener> listener_;
    std::string appName_;
    bool bodyMarkup_ = false;
};

}  // namespace qv::platform
