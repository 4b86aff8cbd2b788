#include <gtest/gtest.h>

#include "platform/linux/dbus_screen_wake_lock.h"
#include "support/fake_screen_saver_bus.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"

namespace qv::platform {
namespace {

using qv::test::waitUntil;

// The wake lock against a screen-saver service of the test's own on a
// private session bus. The service runs on this thread, so a lock that
// waited for its answer would never get one.
class DbusScreenWakeLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(bus.start(&error)) << error.toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    }

    qv::test::FakeScreenSaverBus bus;
};

TEST_F(DbusScreenWakeLockTest, OneInhibitionWhileHeldAndItsCookieReleased) {
    DbusScreenWakeLock lock("Quorvane");
    lock.hold("通话中");
    lock.hold("通话中");  // a second hold is the same hold
    ASSERT_TRUE(waitUntil([&] { return lock.inhibited(); }));
    ASSERT_EQ(bus.active.size(), 1);
    const uint cookie = bus.active.firstKey();
    EXPECT_EQ(bus.active.first(), QStringLiteral("Quorvane: 通话中"));
    EXPECT_TRUE(lock.held());

    lock.release();
    ASSERT_TRUE(waitUntil([&] { return bus.active.isEmpty(); }));
    EXPECT_EQ(bus.calls,
              (QStringList{QStringLiteral("Inhibit Quorvane 通话中"), QStringLiteral("UnInhibit %1").arg(cookie)}));
    EXPECT_FALSE(lock.held());

    // A release without a hold asks nothing; the next call holds again.
    lock.release();
    lock.hold("通话中");
    ASSERT_TRUE(waitUntil([&] { return lock.inhibited(); }));
    EXPECT_EQ(bus.calls.size(), 3);
}

TEST_F(DbusScreenWakeLockTest, ReleaseBeforeTheServiceAnsweredLetsTheLateCookieGo) {
    struct Case {
        const char* name;
        bool holdAgain;  // held once more before the answer came
        int activeAfter;
    };
    for (const Case& c : {Case{"released", false, 0}, Case{"released and held again", true, 1}}) {
        bus.active.clear();
        bus.calls.clear();
        bus.holdAnswers = true;
        {
            DbusScreenWakeLock lock("Quorvane");
            lock.hold("通话中");
            ASSERT_TRUE(waitUntil([&] { return bus.calls.size() == 1; })) << c.name;
            lock.release();
            if (c.holdAgain) lock.hold("通话中");
            bus.holdAnswers = false;
            bus.answerHeld();
            if (c.holdAgain) {
                ASSERT_TRUE(waitUntil([&] { return lock.inhibited(); })) << c.name;
            } else {
                ASSERT_TRUE(waitUntil([&] { return bus.calls.size() == 2; })) << c.name;
                EXPECT_FALSE(lock.inhibited()) << c.name;
            }
            EXPECT_EQ(bus.active.size(), c.activeAfter) << c.name;
            EXPECT_EQ(bus.calls.size(), 2 - c.activeAfter) << c.name;
            EXPECT_EQ(lock.held(), c.holdAgain) << c.name;
        }
        // A lock that goes while it holds lets its inhibition go with it.
        ASSERT_TRUE(waitUntil([&] { return bus.active.isEmpty(); })) << c.name;
    }
}

TEST(DbusScreenWakeLockWithoutService, NoBusOrNoServiceLeavesTheScreenAlone) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test-bus");
    DbusScreenWakeLock lock("Quorvane");
    lock.hold("通话中");
    EXPECT_TRUE(lock.held());
    lock.release();
    EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace qv::platform
