#pragma once

#include <QString>

namespace qv {

// Where the account code sends the user: the root view's home shell after a
// sign-in, its login page after a sign-out, and a warning toast. The
// application binds it to the window.
class AccountShell {
public:
    virtual ~AccountShell() = default;
    virtual void showHomeShell() = 0;
    virtual void showLoginPage() = 0;
    virtual void showWarning(QString text) = 0;
};

// Shows nothing: the account code run where no window follows it (the
// lifecycle of a logout, which never shows the home shell, and the states of
// a test that hands no shell).
class NoAccountShell final : public AccountShell {
public:
    void showHomeShell() override {}
    void showLoginPage() override {}
    void showWarning(QString) override {}
};

}  // namespace qv
