#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/linux/dbus_desktop_toaster.h"
#include "platform/platform_error.h"
#include "support/fake_notification_bus.h"
#include "support/test_support.h"

namespace qv::platform {
namespace {

// The toaster against a notification service of the test's own on a
// private session bus. The service runs on this thread, so a call that
// waited for its answer would never get one.
class DbusToasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(bus.start(&error)) << error.toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        registration.appName = "Quorvane";
        registration.onTap = [this](std::optional<std::string> payload) { taps.push_back(payload.value_or("<none>")); };
        registration.onShowFailed = [this](const std::string& e) { failures.push_back(e); };
    }

    qv::test::FakeNotificationBus bus;
    DesktopToaster::Registration registration;
    std::vector<std::string> taps;
    std::vector<std::string> failures;
};

TEST_F(DbusToasterTest, ShowDoesNotWaitForTheServiceAndAClickComesBackWithThePayload) {
    DbusDesktopToaster toaster;
    toaster.initialize(registration);
    bus.holdAnswers = true;
    toaster.show(0, "Ann", "<b>hi</b>", "conv-1");
    toaster.show(1, "Bo", "second", "conv-2");
    ASSERT_TRUE(qv::test::waitUntil([&] { return bus.toasts.size() == 2; }));
    EXPECT_EQ(bus.toasts[0].appName, QStringLiteral("Quorvane"));
    EXPECT_EQ(bus.toasts[0].title, QStringLiteral("Ann"));
    // The service shows no markup, so the text goes as it is.
    EXPECT_EQ(bus.toasts[0].body, QStringLiteral("<b>hi</b>"));
    EXPECT_EQ(bus.toasts[0].actions.value(0), QStringLiteral("default"));

    // A click on a toast whose id the toaster has not learnt yet is not ours.
    bus.click(bus.toasts[1].id);
    bus.answerHeld();
    const uint second = bus.toasts[1].id;
    bus.click(second);
    ASSERT_TRUE(qv::test::waitUntil([&] { return !taps.empty(); }));
    EXPECT_EQ(taps, std::vector<std::string>{"conv-2"});
    EXPECT_TRUE(failures.empty());
}

TEST_F(DbusToasterTest, OnlyTheDefaultActionOfOwnToastsCountsAsATap) {
    DbusDesktopToaster toaster;
    toaster.initialize(registration);
    toaster.show(0, "Ann", "hi", "conv-1");
    ASSERT_TRUE(qv::test::waitUntil([&] { return bus.toasts.size() == 1; }));
    const uint own = bus.toasts[0].id;
    bus.click(own + 100);  // another program's toast
    bus.CloseNotification(own);
    bus.click(own);  // closed: forgotten
    toaster.show(1, "Bo", "again", "conv-2");
    ASSERT_TRUE(qv::test::waitUntil([&] { return bus.toasts.size() == 2; }));
    bus.click(bus.toasts[1].id);
    ASSERT_TRUE(qv::test::waitUntil([&] { return !taps.empty(); }));
    EXPECT_EQ(taps, std::vector<std::string>{"conv-2"});
}

// A session whose notification service comes after the program: the watch
// on its name tells once, and a new initialise then shows toasts.
TEST(DbusToasterLateService, TheWatchTellsWhenTheServiceTakesItsNameAndToastsThenGo) {
    qv::test::FakeNotificationBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error, false)) << error.toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    DbusDesktopToaster toaster;
    DesktopToaster::Registration registration;
    registration.appName = "Quorvane";
    EXPECT_THROW(toaster.initialize(registration), PlatformError);
    int appeared = 0;
    toaster.watchForFacility([&] { ++appeared; });
    QCoreApplication::processEvents();
    EXPECT_EQ(appeared, 0);

    ASSERT_TRUE(bus.takeServiceName(&error)) << error.toStdString();
    ASSERT_TRUE(qv::test::waitUntil([&] { return appeared > 0; }));
    toaster.initialize(registration);
    toaster.show(0, "Ann", "late", "conv-1");
    ASSERT_TRUE(qv::test::waitUntil([&] { return bus.toasts.size() == 1; }));
    EXPECT_EQ(bus.toasts[0].body, QStringLiteral("late"));
    EXPECT_EQ(appeared, 1);
}

// A service already there when the watch begins (it came between the failed
// initialise and the watch) is told too.
TEST(DbusToasterLateService, AServiceThatCameBeforeTheWatchIsToldAtOnce) {
    qv::test::FakeNotificationBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    DbusDesktopToaster toaster;
    int appeared = 0;
    toaster.watchForFacility([&] { ++appeared; });
    ASSERT_TRUE(qv::test::waitUntil([&] { return appeared > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(appeared, 1);
}

TEST(DbusToasterWithoutService, InitialiseFailsWithoutANotificationService) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test-bus");
    DbusDesktopToaster toaster;
    EXPECT_THROW(toaster.initialize({}), PlatformError);
    EXPECT_THROW(toaster.show(0, "t", "b", "p"), PlatformError);
}

}  // namespace
}  // namespace qv::platform
