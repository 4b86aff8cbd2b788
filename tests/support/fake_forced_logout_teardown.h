#pragma once

// A forced-logout teardown for tests: each reason written down; a teardown
// answers what the test sets (a failure, a wait).

#include <QStringList>
#include <functional>

#include "im/ws/forced_logout_teardown.h"

namespace qv::test {

struct FakeForcedLogoutTeardown : ForcedLogoutTeardown {
    QStringList reasons;
    std::function<QCoro::Task<void>(QString reason)> answer;

    QCoro::Task<void> tearDown(QString reason) override {
        reasons.append(reason);
        if (answer) co_await answer(std::move(reason));
    }
};

}  // namespace qv::test
