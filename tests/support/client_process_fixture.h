#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/base/clock.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "support/test_support.h"

namespace qv::test {

// The client's process as a test starts it: a home folder of its own, the
// time on a manual clock, the SDK initialised and the preferences kept in a
// file of that home. A fixture builds on it: its SetUp calls this one's
// first, its TearDown lets go of what it made and calls this one's last, so
// that nothing of the test outlives the home or the clock it ran on.
class ClientProcessFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        clock.setNowMs(1'700'000'000'000);
        scopedClock = std::make_unique<ScopedClock>(&clock);
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home->file(QStringLiteral("prefs.json")));
    }
    void TearDown() override {
        PreferencesBackend::instance().resetForTests();
        ChatSdk::resetForTests();
        scopedClock.reset();
        home.reset();
    }

    std::unique_ptr<TempHome> home;
    ManualClock clock;
    std::unique_ptr<ScopedClock> scopedClock;
};

}  // namespace qv::test
