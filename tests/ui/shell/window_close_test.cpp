/*
 * Checks what DesktopWindowService does when the window is asked to close: apply a remembered
 * choice, ask through a dialog, hide to the tray or end the program. The tray, the program exit
 * and the root view's presence are fakes, and the dialog is a signal that the fixture counts and
 * can answer. When the dialog is asked for, the close request is a task that waits for
 * closeDialogFinished(). The preferences backend is process-wide, so the fixture resets it before
 * and after each test.
 */
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTest>

#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/test_support.h"
#include "support/fake_program_exit.h"
#include "ui/shell/desktop_window_service.h"

namespace qv::ui {
namespace {

// Counts set-up attempts through a pointer to the fixture's counter, because the service owns the
// tray and tests replace it. The count goes up before Failing throws, so failed attempts are
// included. Only a set-up that does not throw fills actions_.
class FakeTray final : public TrayHost {
public:
    enum Mode { Available, Unavailable, Failing };
    explicit FakeTray(Mode mode, int* setUps) : mode_(mode), setUps_(setUps) {}
    bool setUp(const QString&, Actions actions) override {
        ++*setUps_;
        if (mode_ == Failing) {
            throw std::runtime_error("no icon");
        }
        actions_ = std::move(actions);
        return mode_ == Available;
    }
    Actions actions_;

private:
    Mode mode_;
    int* setUps_;
};

// Member order matters: quits refers into exit, and service takes exit and rootNavigator, so those
// must be declared first. For each dialog request the fixture sends answer back through the event
// loop; with answer empty the dialog stays up until the test finishes it.
class WindowCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        service.setWindow(&window);
        useTray(FakeTray::Available);
        service.setDialogHost(&dialogHost);
        QObject::connect(&service, &DesktopWindowService::closeDialogRequested, &dialogHost, [this] {
            ++dialogs;
            if (answer) {
                // The user answers after the dialog is up.
                QMetaObject::invokeMethod(
                    &service, [this] { service.closeDialogFinished(answer->first, answer->second); },
                    Qt::QueuedConnection);
            }
        });
    }
    void TearDown() override {
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    // The service takes over the tray, so trayPointer only borrows it and must be renewed whenever
    // the tray is replaced.
    void useTray(FakeTray::Mode mode) {
        auto tray = std::make_unique<FakeTray>(mode, &traySetUps);
        trayPointer = tray.get();
        service.setTrayHost(std::move(tray));
    }
    void requestClose() { test::runTask(service.handleCloseRequest(), 2000); }

    test::TempHome home;
    QQuickWindow window;
    std::shared_ptr<test::FakeProgramExit> exit = std::make_shared<test::FakeProgramExit>();
    std::shared_ptr<test::FakeRootNavigatorPresence> rootNavigator =
        std::make_shared<test::FakeRootNavigatorPresence>();
    DesktopWindowService service{exit, rootNavigator};
    QObject dialogHost;
    FakeTray* trayPointer = nullptr;
    std::optional<std::pair<int, bool>> answer;
    int& quits = exit->quits;
    int dialogs = 0;
    int traySetUps = 0;
};

TEST_F(WindowCloseTest, ARememberedChoiceIsAppliedAndEverythingElseAsks) {
    using Choice = DesktopWindowService::DialogChoice;
    // remember and behavior are the keys before the request, storedRemember and storedBehavior
    // those expected after it; nullopt means the key is absent. Second row: "hide" is no known
    // behaviour, so the dialog asks despite the true, Exit with the tick quits once, and the keys
    // become true and "exit". In the last row the unticked Exit quits but leaves false and "exit"
    // as they were.
    const struct {
        const char* what;
        std::optional<bool> remember;
        std::optional<const char*> behavior;
        std::optional<std::pair<int, bool>> answer;
        bool asks;
        bool quits;
        std::optional<bool> storedRemember;
        std::optional<const char*> storedBehavior;
    } cases[] = {
        {"a behaviour without remember asks; the close icon stores nothing, even ticked", std::nullopt, "minimize",
         std::pair{int(Choice::NoChoice), true}, true, false, std::nullopt, "minimize"},
        {"an unknown behaviour asks; exit with remember stores both keys", true, "hide",
         std::pair{int(Choice::Exit), true}, true, true, true, "exit"},
        {"remembered exit ends without asking", true, "exit", std::nullopt, false, true, true, "exit"},
        {"remembered minimise hides without asking", true, "minimize", std::nullopt, false, false, true, "minimize"},
        {"minimise without remember stores nothing", std::nullopt, std::nullopt,
         std::pair{int(Choice::MinimizeToTray), false}, true, false, std::nullopt, std::nullopt},
        {"minimise with remember stores both keys", std::nullopt, std::nullopt,
         std::pair{int(Choice::MinimizeToTray), true}, true, false, true, "minimize"},
        {"remember false with a behaviour asks", false, "exit", std::pair{int(Choice::Exit), false}, true, true, false,
         "exit"},
    };
    auto& prefs = PreferencesStore::backend();
    for (const auto& c : cases) {
        // The rows share one backend and one window, so keys, visibility and counters are put back
        // before each.
        prefs.remove(QStringLiteral("window_close_remember"));
        prefs.remove(QStringLiteral("window_close_behavior"));
        if (c.remember) prefs.setBool(QStringLiteral("window_close_remember"), *c.remember);
        if (c.behavior) prefs.setString(QStringLiteral("window_close_behavior"), QString::fromUtf8(*c.behavior));
        window.show();
        quits = dialogs = 0;
        answer = c.answer;

        requestClose();

        EXPECT_EQ(dialogs, c.asks ? 1 : 0) << c.what;
        EXPECT_EQ(quits, c.quits ? 1 : 0) << c.what;
        EXPECT_EQ(window.isVisible(), c.quits) << c.what;  // not ended: hidden to the tray
        EXPECT_EQ(prefs.getBool(QStringLiteral("window_close_remember")), c.storedRemember) << c.what;
        const auto stored = prefs.getString(QStringLiteral("window_close_behavior"));
        EXPECT_EQ(stored, c.storedBehavior ? std::optional(QString::fromUtf8(*c.storedBehavior)) : std::nullopt)
            << c.what;
    }
}

TEST(WindowCloseBehavior, NamesAndStoredTexts) {
    using B = DesktopWindowCloseBehavior;
    EXPECT_EQ(DesktopWindowService::behaviorName(B::minimizeToTray), "DesktopWindowCloseBehavior.minimizeToTray");
    EXPECT_EQ(DesktopWindowService::behaviorName(B::exit), "DesktopWindowCloseBehavior.exit");
    EXPECT_EQ(DesktopWindowService::behaviorText(B::minimizeToTray), "minimize");
    EXPECT_EQ(DesktopWindowService::behaviorFromText("minimize"), B::minimizeToTray);
    // The printed name is not a stored text, so it gives nullopt, while the short form "minimize"
    // is read back.
    EXPECT_EQ(DesktopWindowService::behaviorFromText("DesktopWindowCloseBehavior.minimizeToTray"), std::nullopt);
    EXPECT_EQ(static_cast<int>(B::minimizeToTray), 1);
}

TEST_F(WindowCloseTest, TheWindowsCloseRequestIsInterceptedAndWithoutADialogItHides) {
    service.setDialogHost(nullptr);
    window.close();  // the request only raises the close handling
    test::waitUntil([&] { return !window.isVisible(); }, 2000);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(quits, 0);

    // The tray's "显示窗口" brings it back, "退出" ends the program.
    ASSERT_TRUE(service.trayInitialised());
    trayPointer->actions_.showWindow();
    EXPECT_TRUE(window.isVisible());
    trayPointer->actions_.exitApp();
    EXPECT_EQ(quits, 1);

    // A dialog host but no root view yet: hidden without asking as well.
    service.setDialogHost(&dialogHost);
    rootNavigator->shown = false;
    requestClose();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(dialogs, 0);
}

TEST_F(WindowCloseTest, WithoutATrayTheWindowIsMinimisedAndTheTrayIsTriedAgain) {
    for (const auto mode : {FakeTray::Unavailable, FakeTray::Failing}) {
        useTray(mode);
        traySetUps = 0;
        window.showNormal();
        // Called twice to show that a failed set-up is not remembered: one attempt per call gives
        // 2. With Failing, the exception must not leave hideToTray(), or the test would fail here.
        service.hideToTray();
        service.hideToTray();
        EXPECT_EQ(traySetUps, 2) << mode;
        EXPECT_FALSE(service.trayInitialised()) << mode;
        // Still reachable from the task bar.
        EXPECT_TRUE(window.isVisible()) << mode;
        // A minimised window still counts as visible in Qt, so the state is checked separately.
        EXPECT_EQ(window.windowState(), Qt::WindowMinimized) << mode;
    }
}

TEST_F(WindowCloseTest, ASecondCloseRequestWhileTheDialogIsUpIsAnsweredByIt) {
    answer.reset();  // the user has not answered yet
    // The task is kept, not awaited, because it cannot finish before closeDialogFinished() is
    // called below.
    auto first = service.handleCloseRequest();
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.closeDialogShowing());
    // The second request has to finish while the dialog is still up, without raising another one.
    // The single answer then ends the first request, and quits is 1 rather than 2.
    test::runTask(service.handleCloseRequest(), 1000);
    EXPECT_EQ(dialogs, 1);
    service.closeDialogFinished(DesktopWindowService::Exit, false);
    test::runTask(std::move(first), 1000);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(service.closeDialogShowing());
}

}  // namespace
}  // namespace qv::ui
