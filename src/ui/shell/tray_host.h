#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace qv::ui {

// The icon in the system's notification area with its menu ("显示窗口",
// a separator, "退出"). A left click on the icon counts as "显示窗口".
class TrayHost {
public:
    struct Actions {
        std::function<void()> showWindow;
        std::function<void()> exitApp;
    };

    virtual ~TrayHost() = default;
    // Puts the icon up once; false when no tray is available here (no tray
    // host runs, or the application has no widget support). Throws on other
    // failures.
    virtual bool setUp(const QString& tooltip, Actions actions) = 0;

    // The system tray, with the program's own icon from its resources.
    static std::unique_ptr<TrayHost> createSystem();
};

}  // namespace qv::ui
