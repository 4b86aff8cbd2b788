#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv::platform {

// The desktop's notification facility: plain two-line toasts whose tap comes
// back with the payload they were shown with. Texts are UTF-8.
class DesktopToaster {
public:
    struct Registration {
        std::string appName;
        // The application user model id and the activator GUID identify the
        // program to the Windows notification centre; other desktops ignore
        // them.
        std::string appUserModelId;
        std::string activatorGuid;
        // Called on the thread that initialised the toaster, with the payload
        // of the tapped toast (nullopt when the desktop gave none back).
        std::function<void(std::optional<std::string> payload)> onTap;
        // Called on the same thread when the desktop refused a toast that
        // show() had already handed over (the call does not wait for it).
        std::function<void(const std::string& error)> onShowFailed;
    };

    virtual ~DesktopToaster() = default;

    // Throws PlatformError when the desktop offers no notification facility.
    virtual void initialize(const Registration& registration) = 0;
    // After a failed initialize(): calls appeared once, on this thread, when
    // the facility may have come (a desktop whose notification service starts
    // after the program), so that the caller can initialise again. A desktop
    // that cannot tell never calls back.
    virtual void watchForFacility(std::function<void()> appeared) { (void)appeared; }
    // Shows a toast without waiting for the desktop's answer; throws
    // PlatformError when it cannot even be handed over.
    virtual void show(int id, const std::string& title, const std::string& body, const std::string& payload) = 0;
};

}  // namespace qv::platform
