#pragma once

namespace qv::ui {

// The rail's account entries: "切换账号" and a confirmed "退出登录" leave
// this instance's account; the new-instance button opens a second one side
// by side.
class AccountSwitcher {
public:
    virtual ~AccountSwitcher() = default;
    // Logs this instance's account out and leaves the login page as the only
    // page.
    virtual void logoutToLogin() = 0;
    // Starts the running executable again, detached, without arguments. May
    // throw when the system refuses it.
    virtual void launchNewInstance() = 0;
};

}  // namespace qv::ui
