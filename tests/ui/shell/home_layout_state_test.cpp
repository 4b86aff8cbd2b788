/*
 * Exercises the state behind the home screen without loading QML, from width classes and the
 * detail pane to badges and avatar rules. Plain rules are checked as tables of input and expected
 * result; stateful objects are driven by calling their methods or by emitting the signals they
 * listen to, with fakes for the account, badge and navigation services. Much of the shared state
 * lives in process-wide singletons, so the shell tests use a fixture that puts them back. Where
 * time matters, a manual clock is installed before the shell state is built, so pauses are exact
 * numbers.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/base/clock.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"
#include "support/fake_page_services.h"
#include "support/test_support.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/avatar_rules.h"
#include "ui/seams/youth_mode_service.h"
#include "ui/shell/desktop_home_layout_state.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/shell/home_shell_state.h"
#include "ui/kit/layout_mode.h"
#include "ui/seams/youth_mode_service.h"
#include "ui/shell/node_warning_state.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/split_view_state.h"

namespace qv::ui {
namespace {

// The lower bound belongs to its class: 599.9 is still mobile and 600 is tablet. Widths are
// doubles, so the rows just below a bound would catch rounding before the comparison.
TEST(LayoutModeTest, WidthClassesStartAt600And900) {
    const struct {
        double width;
        LayoutMode mode;
    } cases[] = {
        {0, LayoutMode::mobile},     {599.9, LayoutMode::mobile}, {600, LayoutMode::tablet},
        {899.9, LayoutMode::tablet}, {900, LayoutMode::desktop},  {2560, LayoutMode::desktop},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layoutModeFor(c.width), c.mode) << c.width;
        EXPECT_EQ(isWideLayout(layoutModeFor(c.width)), c.mode != LayoutMode::mobile) << c.width;
    }
}

TEST(DetailPaneControllerTest, StackOperationsAndTheirNotifications) {
    DetailPaneController pane;
    QSignalSpy changed(&pane, &DetailPaneController::changed);

    pane.pop();  // empty: nothing happens, nobody is told
    EXPECT_EQ(changed.count(), 0);
    pane.clear();  // empty: still told
    EXPECT_EQ(changed.count(), 1);

    pane.push(QStringLiteral("a"));
    pane.push(QStringLiteral("b"));
    EXPECT_EQ(pane.depth(), 2);
    EXPECT_EQ(pane.top(), QVariant(QStringLiteral("b")));
    EXPECT_EQ(changed.count(), 3);

    // Opening twice in a row leaves the second page alone, told twice.
    changed.clear();
    pane.replaceAll(QStringLiteral("c"));
    pane.replaceAll(QStringLiteral("d"));
    EXPECT_EQ(pane.pages(), QVariantList{QStringLiteral("d")});
    EXPECT_EQ(changed.count(), 2);

    pane.pop();
    EXPECT_TRUE(pane.empty());
    EXPECT_FALSE(pane.top().isValid());
    // The spy was cleared before the two replacements, so this is their 2 plus one for a pop that
    // really removed a page.
    EXPECT_EQ(changed.count(), 3);
}

// Keeps its routes in a list that starts with one entry. pop() removes the last entry without
// looking, so the code under test has to ask canPop() first; that wants more than one route, which
// keeps the first one in place.
class FakeNavigator final : public PageNavigator {
public:
    bool canPop() const override { return routes.size() > 1; }
    void pop() override { routes.removeLast(); }
    void push(const QVariant& page) override { routes.append(page); }
    QVariantList routes{QStringLiteral("first")};
};

// The table fixes three rules. Opening uses the pane whenever the context has one, even on a
// narrow width. Pushing and closing use it when the layout is wide as well. A close on a wide
// layout with an empty pane stops there and does not fall through to the navigator.
TEST(DetailPaneNavigationTest, PagesGoToThePaneOnWideLayoutsAndToTheNavigatorOtherwise) {
    enum Op { Open, Push, Close };
    const struct {
        const char* what;
        Op op;
        LayoutMode mode;
        bool withPane;
        int panePages;
        int routes;  // on the navigator before
        int expectedPanePages;
        int expectedRoutes;
    } cases[] = {
        {"open with a pane replaces its pages", Open, LayoutMode::desktop, true, 2, 1, 1, 1},
        {"open on a narrow width with a pane still uses it", Open, LayoutMode::mobile, true, 0, 1, 1, 1},
        {"open without a pane is a route at any width", Open, LayoutMode::desktop, false, 0, 1, 0, 2},
        {"push on a wide layout stacks in the pane", Push, LayoutMode::tablet, true, 1, 1, 2, 1},
        {"push on a narrow layout is a route", Push, LayoutMode::mobile, true, 1, 1, 1, 2},
        {"push on a wide layout without a pane is a route", Push, LayoutMode::desktop, false, 0, 1, 0, 2},
        {"close in the pane pops the pane", Close, LayoutMode::desktop, true, 2, 2, 1, 2},
        {"close in an empty pane leaves the navigator", Close, LayoutMode::desktop, true, 0, 2, 0, 2},
        {"close on a narrow layout pops the route", Close, LayoutMode::mobile, true, 1, 2, 1, 1},
        {"close on the first route does nothing", Close, LayoutMode::mobile, false, 0, 1, 0, 1},
        {"close on a wide layout without a pane pops the route", Close, LayoutMode::desktop, false, 0, 2, 0, 1},
    };
    for (const auto& c : cases) {
        DetailPaneController pane;
        for (int i = 0; i < c.panePages; ++i) {
            pane.push(i);
        }
        FakeNavigator navigator;
        // Starts at 1 because the fake already holds its first route: routes = 2 means a single
        // push.
        for (int i = 1; i < c.routes; ++i) {
            navigator.push(i);
        }
        const PageContext context{c.mode, c.withPane ? &pane : nullptr, &navigator};
        const QVariant page(QStringLiteral("page"));
        switch (c.op) {
            case Open:
                openDetailPage(context, page);
                break;
            case Push:
                pushDetailPage(context, page);
                break;
            case Close:
                closeDetailPage(context);
                break;
        }
        EXPECT_EQ(pane.depth(), c.expectedPanePages) << c.what;
        EXPECT_EQ(navigator.routes.size(), c.expectedRoutes) << c.what;
        // Checks the top page where one was added to the pane. Open discards the old pages, so its
        // baseline is 0: with 2 pages before and 1 after, 1 > 2 - 2 holds, while comparing with 2
        // would skip the row. A push that became a route gives 1 > 1, and the pane is left
        // unchecked.
        if (c.op != Close && c.expectedPanePages > c.panePages - (c.op == Open ? c.panePages : 0)) {
            EXPECT_EQ(pane.top(), page) << c.what;
        }
    }
}

// The two panes share the total width less 70, so 1200 leaves 1130 and 870 leaves 800. The list
// takes its fraction of that, rounded, then held between the mode's minimum and half of the
// available width.
TEST(SplitViewStateTest, ListWidthFollowsTheFractionWithinTheModesLimits) {
    SplitViewState desktop;
    desktop.setMode(int(LayoutMode::desktop));
    desktop.setTotalWidth(1200);
    EXPECT_TRUE(desktop.showsDetail());
    EXPECT_EQ(desktop.listWidth(), 339);  // round(1130 x 0.3)

    desktop.dragStart();
    EXPECT_TRUE(desktop.dragging());
    desktop.dragUpdate(-2000);
    EXPECT_EQ(desktop.listWidth(), 220);
    // A drag step starts from the clamped width, so 220 becomes 260. Had the overshoot been kept,
    // 339 - 2000 + 40 would still sit at the minimum.
    desktop.dragUpdate(+40);
    EXPECT_EQ(desktop.listWidth(), 260);
    desktop.dragUpdate(+5000);
    EXPECT_EQ(desktop.listWidth(), 565);  // half of the available width
    desktop.dragEnd();
    EXPECT_FALSE(desktop.dragging());

    // Crossing into the tablet class keeps the fraction; only the minimum changes.
    desktop.dragUpdate(-5000);
    desktop.setMode(int(LayoutMode::tablet));
    desktop.setTotalWidth(800);
    // The drag stored 220 of 1130, about 0.195. Clamping to the tablet minimum changes the width
    // handed out but not this value, so a later, wider window still works from the user's
    // proportion.
    EXPECT_DOUBLE_EQ(desktop.fraction(), 220.0 / 1130);
    EXPECT_EQ(desktop.listWidth(), 200);  // 730 x 0.195 is below the tablet minimum

    // A fresh state put into tablet mode starts from 0.35, where a fresh desktop state starts from
    // 0.3. The state above crossed over and kept its own fraction instead.
    SplitViewState tablet;
    tablet.setMode(int(LayoutMode::tablet));
    tablet.setTotalWidth(870);
    EXPECT_EQ(tablet.listWidth(), 280);  // round(800 x 0.35)
}

// Widths are written as 64 + 6 + available. Without a detail pane the divider's 6 goes back to the
// list: 290 - 64 = 226. Exactly 220 available still drops the detail pane, so it needs more than
// the list's minimum.
TEST(SplitViewStateTest, NarrowWidthsDropTheDetailPaneAndNeverInvertTheClamp) {
    const struct {
        double width;
        bool showsDetail;
        double listWidth;
    } cases[] = {
        {64 + 6 + 220, false, 226},  // available equal to the minimum: no divider, no detail
        {64 + 6 + 100, false, 106},
        {64 + 6 + 300, true, 220},  // the minimum (220/300) exceeds the maximum fraction: the minimum wins
        {64 + 6 + 440, true, 220},
    };
    for (const auto& c : cases) {
        SplitViewState split;
        split.setMode(int(LayoutMode::desktop));
        split.setTotalWidth(c.width);
        EXPECT_EQ(split.showsDetail(), c.showsDetail) << c.width;
        EXPECT_EQ(split.listWidth(), c.listWidth) << c.width;
        // With 300 available the upper limit is 150, below the minimum of 220, and std::clamp is
        // undefined for reversed bounds. A large drag pushes against that upper limit, and the
        // list must still get 220.
        split.dragUpdate(+1000);
        EXPECT_GE(split.listWidth(), c.showsDetail ? 220 : 0) << c.width;
    }
}

// Puts process-wide objects back around a test. Without the teardown the result would depend on
// test order: one test expects the SDK to be uninitialised, another expects the debug switch to
// start hidden. The temporary home outlasts both SetUp() and TearDown().
class HomeStateTest : public ::testing::Test {
protected:
    void SetUp() override { PreferencesBackend::instance().resetForTests(); }
    void TearDown() override {
        MomentsBadge::instance().resetForTests();
        DebugEntrySwitch::instance().setDebugEntryVisible(false);
        AppToast::instance().dismiss();
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    test::TempHome home;
};

TEST_F(HomeStateTest, TheDesktopLayoutOwnsTheCurrentPaneAndEscapeStepsBack) {
    {
        // Building a layout makes its pane controller the current one, and destroying it has to
        // clear that pointer. The inner block ends the layout's life so that the last check can
        // see this.
        DesktopHomeLayoutState layout;
        DetailPaneController& pane = *layout.controller();
        EXPECT_EQ(DetailPaneController::current(), &pane);

        pane.push(1);
        layout.selectTab(0);  // the same tab keeps the pane
        EXPECT_EQ(pane.depth(), 1);
        layout.selectTab(2);
        EXPECT_EQ(layout.selectedTab(), 2);
        EXPECT_TRUE(pane.empty());

        const struct {
            int pages;
            int left;
        } escapes[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
        for (const auto& e : escapes) {
            pane.clear();
            for (int i = 0; i < e.pages; ++i) {
                pane.push(i);
            }
            layout.escapePressed();
            EXPECT_EQ(pane.depth(), e.left) << e.pages;
        }
    }
    EXPECT_EQ(DetailPaneController::current(), nullptr);
}

TEST_F(HomeStateTest, TheHomeShellNeedsTheSdk) {
    QSignalSpy requested(&ShellController::instance(), &ShellController::homeShellRequested);
    // The SDK check comes before the signal, so a call made too early throws and leaves listeners
    // untold.
    EXPECT_THROW(ShellController::instance().showHomeShell(), ChatSdkStateError);
    EXPECT_EQ(requested.count(), 0);
    ChatSdk::initialize(SdkConfiguration{});
    ShellController::instance().showHomeShell();
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(HomeStateTest, TheRailsActionsGoThroughTheAccountSwitcherAndANewInstanceNeedsTheSdk) {
    auto switcher = std::make_shared<test::FakeAccountSwitcher>();
    PageServices services;
    services.accountSwitcher = switcher;
    DesktopHomeLayoutState layout(&services);

    // Without the SDK this request is dropped quietly, unlike showHomeShell(), which throws.
    layout.openSecondInstance();
    EXPECT_EQ(switcher->launches, 0);
    ChatSdk::initialize(SdkConfiguration{});
    layout.openSecondInstance();
    EXPECT_EQ(switcher->launches, 1);
    switcher->launchRefused = true;
    EXPECT_NO_THROW(layout.openSecondInstance());

    layout.logoutToLogin();
    EXPECT_EQ(switcher->logouts, 1);
}

TEST(BadgeTextTest, CountsFrom100ShowAs99Plus) {
    const struct {
        int count;
        const char* text;
    } cases[] = {{1, "1"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
    for (const auto& c : cases) {
        EXPECT_EQ(BadgeText::of(c.count), QString::fromUtf8(c.text)) << c.count;
    }
}

// The reason is split at '|' into marker, address, notes, forced flag and in-app flag, and
// trailing parts may be absent. Missing flags count as true, and empty or missing notes get the
// default text. In the rows "0", "false" and " FALSE " turn a flag off, while "yes" leaves it on.
TEST(HomeShellForcedLogoutTest, ForceUpdateReasonsBecomeUpdateDescriptions) {
    const struct {
        const char* reason;
        const char* url;
        const char* notes;
        bool forced;
        bool inApp;
    } cases[] = {
        {"force_update|", "", "请更新客户端", true, true},
        {"force_update|https://u.example/app|新版本|0|false", "https://u.example/app", "新版本", false, false},
        {"force_update|https://u.example/app|新版本| FALSE |yes", "https://u.example/app", "新版本", false, true},
        {"force_update|https://u.example/app", "https://u.example/app", "请更新客户端", true, true},
    };
    for (const auto& c : cases) {
        const auto info = HomeShellState::parseForceUpdateReason(QString::fromUtf8(c.reason));
        ASSERT_TRUE(info.has_value()) << c.reason;
        EXPECT_TRUE(info->value(QStringLiteral("hasUpdate")).toBool());
        EXPECT_EQ(info->value(QStringLiteral("downloadUrl")).toString(), QString::fromUtf8(c.url)) << c.reason;
        EXPECT_EQ(info->value(QStringLiteral("updateUrl")).toString(), QString::fromUtf8(c.url)) << c.reason;
        EXPECT_EQ(info->value(QStringLiteral("releaseNotes")).toString(), QString::fromUtf8(c.notes)) << c.reason;
        EXPECT_EQ(info->value(QStringLiteral("forceUpdate")).toBool(), c.forced) << c.reason;
        EXPECT_EQ(info->value(QStringLiteral("inAppUpdate")).toBool(), c.inApp) << c.reason;
    }
    // The marker needs its '|' and must come first. Without the bar, or with something before it,
    // the reason describes no update and the result is empty.
    for (const char* other : {"force_update", "auth_failed", "x|force_update|", ""}) {
        EXPECT_FALSE(HomeShellState::parseForceUpdateReason(QString::fromUtf8(other))) << other;
    }
}

TEST_F(HomeStateTest, SevenQuickTapsOnMeFlipTheDebugSwitchOnce) {
    ManualClock clock;
    // Declared after the clock it points to and before the shell, so the shell goes first and the
    // clock last.
    ScopedClock scoped(&clock);
    HomeShellState shell(nullptr, nullptr);
    auto taps = [&](int count, qint64 gapMs) {
        for (int i = 0; i < count; ++i) {
            // The gap goes before the tap, so the first tap of a run is measured from the last tap
            // of the previous one.
            clock.advance(gapMs);
            shell.onBottomTabTap(3);
        }
    };
    // A gap of exactly 600 ms still counts as quick; the 601 ms further down does not.
    taps(7, 600);
    EXPECT_TRUE(DebugEntrySwitch::instance().debugEntryVisible());
    EXPECT_EQ(shell.currentTab(), 3);

    taps(6, 100);
    taps(1, 601);  // a pause: the count starts again at 1
    EXPECT_TRUE(DebugEntrySwitch::instance().debugEntryVisible());
    // The late tap was number 1, so these six bring the count to 7 and flip the switch back off.
    taps(6, 100);
    EXPECT_FALSE(DebugEntrySwitch::instance().debugEntryVisible());

    taps(6, 100);
    shell.onBottomTabTap(1);  // another tab in between
    EXPECT_EQ(shell.currentTab(), 1);
    // This tap comes 100 ms after the last one, so the pause rule cannot explain the missing flip:
    // the visit to tab 1 cleared the count of six.
    taps(1, 100);
    EXPECT_FALSE(DebugEntrySwitch::instance().debugEntryVisible());
}

TEST_F(HomeStateTest, BadgesFollowTheirSourcesAndFailuresKeepThem) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    auto sources = std::make_shared<test::FakeHomeBadgeSources>();
    sources->friendAnswer = {{QStringLiteral("success"), true}, {QStringLiteral("data"), QVariantList{1, 2, 3}}};
    sources->unread = 4;
    PageServices services;
    services.homeBadges = sources;

    WsClient ws;
    HomeShellState shell(&ws, &services);
    test::waitUntil([&] { return shell.momentsUnreadCount() == 4; }, 1000);
    EXPECT_EQ(shell.momentsUnreadCount(), 4);
    EXPECT_EQ(MomentsBadge::instance().unreadCount(), 4);
    EXPECT_FALSE(MomentsBadge::instance().hasNew());  // a latest timestamp of 0 leaves it

    Q_EMIT ws.friendEvent({});
    test::waitUntil([&] { return shell.friendRequestCount() == 3; }, 1000);
    EXPECT_EQ(shell.friendRequestCount(), 3);
    // The text "true" would pass QVariant::toBool(), so the second map shows that the type of
    // success matters too. Both answers leave the last good count of 3.
    for (const QVariantMap& failure :
         {QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("x")}},
          QVariantMap{{QStringLiteral("success"), QStringLiteral("true")}}}) {
        sources->friendAnswer = failure;
        test::runTask(shell.refreshFriendRequestBadge());
        EXPECT_EQ(shell.friendRequestCount(), 3);
    }
    // Success with null data is an answer and not a failure: it counts as an empty list and brings
    // the badge down to 0.
    sources->friendAnswer = {{QStringLiteral("success"), true}, {QStringLiteral("data"), QVariant()}};
    shell.onLocalListsChanged();
    test::waitUntil([&] { return shell.friendRequestCount() == 0; }, 1000);
    EXPECT_EQ(shell.friendRequestCount(), 0);

    // A newer moment than the last one viewed sets has-new, also with 0 unread.
    PreferencesStore::backend().setInt(QStringLiteral("lastViewedMomentTimestamp"), 1000);
    sources->latest = 2000;
    sources->unread = 0;
    // One full period must cause exactly one further load, so the number of loads before it is
    // kept for comparison.
    const int before = sources->momentLoads;
    clock.advance(HomeShellState::kMomentsPeriodMs);
    test::waitUntil([&] { return MomentsBadge::instance().hasNew(); }, 1000);
    EXPECT_EQ(sources->momentLoads, before + 1);
    EXPECT_TRUE(MomentsBadge::instance().hasNew());
    EXPECT_EQ(MomentsBadge::instance().latestTimestamp(), 2000);
    EXPECT_EQ(shell.momentsUnreadCount(), 0);
}

TEST_F(HomeStateTest, TheAvatarFollowsTheCurrentUsersInfo) {
    WsClient ws;
    HomeShellState shell(&ws, nullptr);
    EXPECT_EQ(shell.avatarUrl(), QString());
    QSignalSpy changed(&shell, &HomeShellState::avatarUrlChanged);
    Q_EMIT ws.currentUserInfoChanged();  // no user yet: nothing changes
    EXPECT_EQ(changed.count(), 0);
}

// A character here is what a reader sees as one, not one QChar. The family emoji is three
// surrogate pairs and two joiners, 8 UTF-16 units, and the whole sequence is the initial; cutting
// after one unit would leave half a pair.
TEST(AvatarRulesTest, InitialsAreTheFirstCharacterOfTheTrimmedNameUpperCased) {
    const struct {
        const char* name;
        const char* initial;
    } cases[] = {
        {"  alice", "A"},
        {"", "#"},
        {"   ", "#"},
        {"张三", "张"},
        {"éclair", "É"},
        {"e\u0301clair", "E\u0301"},  // a combining accent stays with its letter
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 family", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvatarRules::initial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;
    }
}

// The results are fixed numbers because a changed hash would give known names other colours. The
// short rows fit hash = 31 x hash + UTF-16 unit, then the remainder by 12: "ab" is 31 x 97 + 98 =
// 3105, which leaves 9.
TEST(AvatarRulesTest, ThePalettePairIsAStableHashOfTheName) {
    const struct {
        const char* name;
        int pair;
    } cases[] = {
        {"", 0},
        {"A", 5},
        {"ab", 9},
        {"   ", 0},
        {"张三", 1},
        // Wraps in 64 bits and ends negative: the absolute value is taken
        // before the remainder.
        {"Quorvane user with a rather long display name \U0001F600", 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvatarRules::paletteIndex(QString::fromUtf8(c.name)), c.pair) << c.name;
    }
    EXPECT_EQ(AvatarRules::firstColor(5), QColor(0xFF6B81));
    EXPECT_EQ(AvatarRules::secondColor(9), QColor(0x16A085));
}

TEST(AvatarRulesTest, OnlyHttpsOrTheLocalServerIsLoadedAndANegativeRadiusIsACircle) {
    for (const char* url : {"https://cdn.example/a.png", "HTTPS://cdn.example/a.png", "http://127.0.0.1:18480/a.png",
                            "HTTP://localhost/a.png"}) {
        EXPECT_EQ(AvatarRules::pictureUrl(QString::fromUtf8(url)), QString::fromUtf8(url)) << url;
    }
    // Clear text from another host, which may be one on the user's own
    // network, is never fetched.
    for (const char* url : {"", "http://cdn.example/a.png", "http://192.168.1.1/a.png", "file:///etc/passwd",
                            "/home/me/a.png", "ftp://x/a.png", "httpfile:///etc/passwd", "https-x://cdn.example/a.png",
                            "http:/a.png", "qrc:/a.png", "ws://127.0.0.1/a.png"}) {
        // An empty string means that nothing is loaded. Near misses such as httpfile: and https-x:
        // show that the scheme is compared whole and not by prefix, and the ws: row shows that a
        // local host alone is not enough.
        EXPECT_EQ(AvatarRules::pictureUrl(QString::fromUtf8(url)), QString()) << url;
    }
    EXPECT_EQ(AvatarRules::effectiveRadius(40, -1), 20);
    EXPECT_EQ(AvatarRules::effectiveRadius(40, 6), 6);
    EXPECT_EQ(AvatarRules::cacheKey(QStringLiteral("u"), QString()), QStringLiteral("u"));
    EXPECT_EQ(AvatarRules::cacheKey(QStringLiteral("u"), QStringLiteral("s")), QStringLiteral("u_s"));
}

TEST(NodeWarningStateTest, TheStripShowsExactlyWhileNoNodeIsAvailable) {
    NodeService service;
    NodeWarningState state;
    state.setService(&service);
    EXPECT_FALSE(state.shown());
    QSignalSpy changed(&state, &NodeWarningState::shownChanged);
    // The signal is emitted without changing the service itself, so the strip has to follow the
    // status carried by the signal.
    Q_EMIT service.statusChanged(NodeService::Status::unavailable);
    EXPECT_TRUE(state.shown());
    Q_EMIT service.statusChanged(NodeService::Status::connecting);
    EXPECT_FALSE(state.shown());
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace
}  // namespace qv::ui
