#pragma once

// A device's push token for tests: available as the test says, each
// registration and clearing counted and written to log ("registerPush",
// "unregisterPush"); a registration answers what the test sets.

#include <QStringList>
#include <functional>

#include "features/account/push_binding_service.h"

namespace qv::test {

struct FakePushTokens : PushTokens {
    FakePushTokens() = default;
    explicit FakePushTokens(QStringList* log) : log(log) {}

    QStringList ownLog;
    QStringList* log = &ownLog;
    bool available = false;
    int registrations = 0;
    int clearings = 0;
    std::function<QCoro::Task<void>()> registering;

    bool isPushAvailable() override { return available; }
    QCoro::Task<void> registerPushToken() override {
        ++registrations;
        if (registering) {
            co_await registering();
            co_return;
        }
        log->append("registerPush");
    }
    QCoro::Task<void> clearPushToken() override {
        ++clearings;
        log->append("unregisterPush");
        co_return;
    }
};

}  // namespace qv::test
