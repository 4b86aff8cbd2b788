#pragma once

// The user's store for tests: each call written to log ("switchStore:<id>",
// "closeStore"); a switch answers what the test sets (a failure, a wait).

#include <QStringList>
#include <functional>

#include "im/api/session_store.h"

namespace qv::test {

struct FakeSessionStore : SessionStore {
    explicit FakeSessionStore(QStringList* log) : log(log) {}

    QStringList* log;
    std::function<QCoro::Task<void>(QString userId)> switching;

    QCoro::Task<void> switchUser(QString userId) override {
        if (switching) {
            co_await switching(std::move(userId));
            co_return;
        }
        log->append("switchStore:" + userId);
    }
    QCoro::Task<void> closeForLogout() override {
        log->append("closeStore");
        co_return;
    }
};

}  // namespace qv::test
