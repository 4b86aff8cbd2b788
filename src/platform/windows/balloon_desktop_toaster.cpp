/*
 * Shows toasts through a notification-area icon tied to a message-only window. initialize()
 * creates the window, stores this object in it and adds the icon; show() then changes that icon to
 * carry a balloon. A click comes back as a window message, which balloonWindowProc passes to
 * balloonClicked() and so to the registration's onTap. The window needs its creating thread to
 * pump messages, or no click arrives.
 */
#include "platform/windows/balloon_desktop_toaster.h"

#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "platform/platform_error.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

constexpr UINT kBalloonCallbackMessage = WM_APP + 41;
const wchar_t kBalloonWindowClass[] = L"QuorvaneToastWindow";

LRESULT CALLBACK balloonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // With version 4 of the icon protocol the event is in the low word of lParam.
    if (message == kBalloonCallbackMessage && LOWORD(lParam) == NIN_BALLOONUSERCLICK) {
        // Null until initialize() has stored the pointer; messages sent while the window is being
        // created come earlier.
        auto* toaster = reinterpret_cast<BalloonDesktopToaster*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (toaster) {
            toaster->balloonClicked();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// At most size - 1 characters, so the text always ends in the array.
template <size_t N>
void copyBalloonText(wchar_t (&target)[N], const std::wstring& text) {
    // For an array of 64, a text of 100 characters is cut to 63 and the terminator goes to index
    // 63.
    const size_t count = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(target, count);
    target[count] = L'\0';
}

}  // namespace

BalloonDesktopToaster::~BalloonDesktopToaster() {
    // The icon goes before the window that it names as its message target.
    if (iconAdded_) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = window_;
        data.uFlags = NIF_GUID;
        data.guidItem = guid_;
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (window_) {
        DestroyWindow(window_);
    }
}

void BalloonDesktopToaster::initialize(const Registration& registration) {
    const std::wstring guidText = widen(registration.activatorGuid);
    if (FAILED(CLSIDFromString(guidText.c_str(), &guid_))) {
        throw PlatformError("the activator GUID is not a GUID: " + registration.activatorGuid);
    }
    const std::wstring appId = widen(registration.appUserModelId);
    SetCurrentProcessExplicitAppUserModelID(appId.c_str());  // a failure only files toasts elsewhere

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = balloonWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kBalloonWindowClass;
    // The class stays registered for the life of the process, so a later toaster finds it there
    // and uses it.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw PlatformError(lastErrorText("RegisterClassExW"));
    }
    window_ = CreateWindowExW(0, kBalloonWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window_) {
        throw PlatformError(lastErrorText("CreateWindowExW"));
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_GUID;
    data.guidItem = guid_;
    data.uCallbackMessage = kBalloonCallbackMessage;
    data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    copyBalloonText(data.szTip, widen(registration.appName));
    // An icon of this GUID left behind by an ended process is replaced.
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
        throw PlatformError("the notification area refused the icon");
    }
    // The version is set on an icon that exists, hence after NIM_ADD; the window procedure's
    // reading of lParam depends on it.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    // Set only once the icon is in place: show() refuses to work before, and the destructor
    // deletes nothing.
    iconAdded_ = true;
    registration_ = registration;
}

void BalloonDesktopToaster::show(int /*id*/, const std::string& title, const std::string& body,
                                 const std::string& payload) {
    if (!iconAdded_) {
        throw PlatformError("desktop notifications were not initialised");
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uFlags = NIF_INFO | NIF_GUID;
    data.guidItem = guid_;
    data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
    copyBalloonText(data.szInfoTitle, widen(title));
    copyBalloonText(data.szInfo, widen(body));
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
        throw PlatformError("the notification area refused the toast");
    }
    // Kept only after the shell took the balloon, so a refused toast leaves the payload of the
    // earlier one in force.
    lastPayload_ = payload;
}

void BalloonDesktopToaster::balloonClicked() {
    if (registration_.onTap) {
        registration_.onTap(lastPayload_);
    }
}

}  // namespace qv::platform
