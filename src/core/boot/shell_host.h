#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

class FirstFrameBinding;

// What start-up needs of the UI, implemented by the shell over the QML
// engine and the window (and by fakes in tests), so that the start-up logic
// stays free of the UI toolkit.
class ShellHost {
public:
    virtual ~ShellHost() = default;

    // The binding whose first frame start-up holds; may be null.
    virtual FirstFrameBinding* frameBinding() = 0;
    // The root view, home flag off: its first page is the login page.
    virtual void runAppRoot() = 0;
    // The consent application with the consent page as its home page.
    virtual void runConsentApp(std::function<void()> onAccepted) = 0;
    // Replaces the consent page by the login page inside the root view's
    // screen adaptation; false when there is no navigator to do it in.
    virtual bool replaceConsentWithLoginPage() = 0;
    // The desktop window service's set-up with the navigator key (the
    // window's one-time set-up happens on the first call only).
    virtual QCoro::Task<void> initializeWindow() = 0;
};

}  // namespace qv
