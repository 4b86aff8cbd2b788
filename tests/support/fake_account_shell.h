#pragma once

// Where the account code sent the user, in order: "home", "login", and
// "warning:<text>".

#include <QStringList>

#include "features/account/account_shell.h"

namespace qv::test {

struct FakeAccountShell : AccountShell {
    QStringList shown;

    void showHomeShell() override { shown << QStringLiteral("home"); }
    void showLoginPage() override { shown << QStringLiteral("login"); }
    void showWarning(QString text) override { shown << QStringLiteral("warning:") + text; }
};

}  // namespace qv::test
