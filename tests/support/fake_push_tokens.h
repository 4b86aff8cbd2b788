#pragma once

// A device's push token for tests: available as the test says, each
// registration and clearing counted.

#include "features/account/push_binding_service.h"

namespace qv::test {

struct FakePushTokens : PushTokens {
    bool available = false;
    int registrations = 0;
    int clearings = 0;

    bool isPushAvailable() override { return available; }
    QCoro::Task<void> registerPushToken() override {
        ++registrations;
        co_return;
    }
    QCoro::Task<void> clearPushToken() override {
        ++clearings;
        co_return;
    }
};

}  // namespace qv::test
