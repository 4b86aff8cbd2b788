/*
 * Checks the timing and fallback rules behind the moments pages: the card menu, the comment sheet,
 * the authors' remarks, the list header and the publish page's location row. Each fixture installs
 * a manual clock, and the fakes sleep on that same clock, so work started by a call finishes only
 * when the test advances the time. A test therefore starts something, moves the clock to just
 * before or onto a limit, and then looks at the result. The location tests also install a provider
 * for the whole process, which has to be withdrawn after its waiting requests have ended.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <stdexcept>

#include "core/base/clock.h"
#include "features/moments/location_provider.h"
#include "features/moments/moment_author_remarks.h"
#include "features/moments/moment_card_menu_state.h"
#include "features/moments/moment_comment_sheet_state.h"
#include "features/moments/moment_list_model.h"
#include "features/moments/moment_list_page_state.h"
#include "features/moments/publish_moment_page_state.h"
#include "support/fake_conversation_store.h"
#include "support/copied.h"

namespace qv {
namespace {

// The card's menu, the comment sheet's emoji and sticker rules, the
// authors' remarks and the list header's rest state, on the manual clock.
class MomentCardRulesTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Declared after the clock, so it is destroyed first and the installed clock never dangles.
    // Members of derived fixtures are gone before either of them.
    ScopedClock scoped{&clock};
};

TEST_F(MomentCardRulesTest, TheMenuClosesAfterFiveSecondsAndATapWhileClosingNeverOpensASecondOne) {
    MomentCardMenuState menu;
    menu.toggleActionMenu();
    EXPECT_TRUE(menu.menuOpen());
    // One millisecond short of the limit the menu is fully open; the next one starts the closing.
    clock.advance(4999);
    EXPECT_TRUE(menu.menuOpen());
    EXPECT_FALSE(menu.closing());
    clock.advance(1);
    EXPECT_TRUE(menu.closing());  // the close animation runs, the menu still shown
    menu.toggleActionMenu();      // a tap during it closes again
    EXPECT_TRUE(menu.closing());
    clock.advance(MomentCardMenuState::kAnimationMs);
    EXPECT_FALSE(menu.menuOpen());
    EXPECT_FALSE(menu.closing());

    // Opened, closed and opened again: the first opening's five seconds do
    // not close the second menu early.
    menu.toggleActionMenu();
    clock.advance(1000);
    menu.toggleActionMenu();
    clock.advance(MomentCardMenuState::kAnimationMs);
    ASSERT_FALSE(menu.menuOpen());
    menu.toggleActionMenu();
    // The time between the two openings: 1000 ms open plus one closing animation.
    const qint64 sinceFirst = 1000 + MomentCardMenuState::kAnimationMs;
    // This lands 10 ms after the first opening's limit. A timer left over from that opening would
    // have started the close by now.
    clock.advance(5000 - sinceFirst + 10);  // past the first opening's five seconds
    EXPECT_TRUE(menu.menuOpen());
    EXPECT_FALSE(menu.closing());
    // Together with the step before, this makes exactly 5000 ms since the second opening.
    clock.advance(sinceFirst - 10);  // the second opening's five seconds
    EXPECT_TRUE(menu.closing());
    clock.advance(MomentCardMenuState::kAnimationMs);
    EXPECT_FALSE(menu.menuOpen());
    // Closing by hand has to cancel the five-second timer as well, or one would still be waiting
    // here.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(MomentCardRulesTest, AnEmojiLandsAtTheSelectionBaseAndKeepsTheSelectedText) {
    struct Case {
        const char* text;
        int base;
        const char* expected;
        int cursor;
    };
    const QString smile = QStringLiteral("😀");  // two UTF-16 units
    // The emoji goes in at the base and replaces nothing. The cursor counts UTF-16 units and ends
    // behind the emoji: base 2 plus 2 units gives 4, and at the end of "abcd" 4 plus 2 gives 6.
    for (const Case& c : std::vector<Case>{{"abcd", 2, "ab😀cd", 4},
                                           {"abcd", 0, "😀abcd", 2},
                                           {"abcd", -1, "abcd😀", 6},  // no selection: the end
                                           {"abcd", 9, "abcd😀", 6},   // past the end: the end
                                           {"", -1, "😀", 2}}) {
        const QVariantMap out = MomentCommentSheetState::insertEmoji(QString::fromUtf8(c.text), c.base, smile);
        EXPECT_EQ(out.value("text").toString(), QString::fromUtf8(c.expected)) << c.text << " " << c.base;
        EXPECT_EQ(out.value("cursor").toInt(), c.cursor) << c.text << " " << c.base;
    }
}

TEST_F(MomentCardRulesTest, AStickerIsSentAsItsOriginalAddressAndOneWithoutAnAddressSendsNothing) {
    MomentCommentSheetState sheet;
    QSignalSpy sent(&sheet, &MomentCommentSheetState::submitted);
    // An address that is a number instead of a string counts as no address, just like the empty
    // one below.
    sheet.sendSticker({{"url", 5}, {"name", "broken"}});
    sheet.sendSticker({{"original_url", ""}});
    EXPECT_EQ(sent.size(), 0);
    // With both addresses present the original wins over the other one.
    sheet.sendSticker(
        {{"original_url", "https://cdn.example.com/s/1.gif"}, {"url", "https://cdn.example.com/t/1.png"}});
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), "https://cdn.example.com/s/1.gif");
    // Without an original address the plain one is used.
    EXPECT_EQ(MomentCommentSheetState::stickerUrl({{"url", "https://cdn.example.com/t/2.png"}}),
              "https://cdn.example.com/t/2.png");
}

// The conversation store's remark lookup, answered after 10 ms of the
// manual clock; "dave" fails.
class MomentAuthorRemarksTest : public MomentCardRulesTest {
protected:
    void SetUp() override {
        // The ids are taken by value because the coroutine goes on after the caller has returned.
        // The captured pointer lives in the lambda, which the store keeps for as long as the
        // lookups run.
        store->peerRemarks = [this](QStringList ids) -> QCoro::Task<QMap<QString, QString>> {
            // Noted before the sleep, so a test sees a lookup as soon as it starts, and sees
            // failed ones too.
            asked.append(ids);
            co_await clock.sleep(10);
            if (ids.contains("dave")) throw std::runtime_error("database is locked");
            QMap<QString, QString> out;
            if (ids.contains("bob")) out.insert("bob", "老王");
            co_return out;
        };
    }

    std::shared_ptr<test::FakeConversationStore> store = std::make_shared<test::FakeConversationStore>();
    QStringList asked;
    // Has to follow the store, since members are initialised in the order of their declaration.
    MomentAuthorRemarks remarks{store};
};

TEST_F(MomentAuthorRemarksTest, EachAuthorIsLookedUpOnceAndAFailureIsAskedAgain) {
    remarks.request("bob");  // no signed-in user yet: nothing
    EXPECT_TRUE(asked.isEmpty());
    remarks.setOwner("me");
    for (const char* author : {"bob", "carol", "dave"}) {
        remarks.request(author);
        remarks.request(author);  // one lookup at a time
    }
    // The three lookups began at the same moment, so one step of 10 ms completes them all.
    clock.advance(10);
    EXPECT_EQ(asked, (QStringList{"bob", "carol", "dave"}));
    EXPECT_EQ(remarks.remark("bob"), "老王");
    EXPECT_TRUE(remarks.known("carol"));  // nothing found is kept too
    EXPECT_EQ(remarks.remark("carol"), "");
    EXPECT_FALSE(remarks.known("dave"));

    asked.clear();
    for (const char* author : {"bob", "carol", "dave"}) remarks.request(author);
    clock.advance(10);
    // The answers for "bob" and "carol" are kept, even though hers is empty; only the failed
    // lookup runs again.
    EXPECT_EQ(asked, QStringList{"dave"});
}

TEST_F(MomentAuthorRemarksTest, AnotherSignedInUserNeitherSeesTheRemarksNorReceivesALateAnswer) {
    remarks.setOwner("me");
    remarks.request("bob");
    clock.advance(10);
    ASSERT_EQ(remarks.remark("bob"), "老王");

    remarks.setOwner("other");
    // The remarks belong to the user who wrote them, so a change of owner must drop what was
    // known.
    EXPECT_FALSE(remarks.known("bob"));
    remarks.request("bob");
    remarks.setOwner("");  // logged out while the lookup runs
    clock.advance(10);
    EXPECT_FALSE(remarks.known("bob"));
    // The late answer must not be stored for the next user to sign in either.
    remarks.setOwner("third");
    EXPECT_FALSE(remarks.known("bob"));
}

TEST_F(MomentAuthorRemarksTest, TheCardNamesTheAuthorByTheRemarkOnceItIsKnown) {
    MomentListModel model(nullptr, &remarks);
    // The test never sets the owner of the remarks itself: the model passes the user on, and
    // without one no lookup would start.
    model.setCurrentUserId("me");
    Moment byBob;
    byBob.id = "1";
    byBob.userId = "bob";
    byBob.userDisplayName = "Bob";
    Moment byCarol = byBob;
    byCarol.id = "2";
    byCarol.userId = "carol";
    byCarol.userDisplayName = "Carol";
    model.setItems({byBob, byCarol});
    // Created after the items are set, so it counts only the later changes, here the one that
    // makes the view read the name again.
    QSignalSpy changed(&model, &MomentListModel::dataChanged);
    const auto nameAt = [&](int row) {
        return model.data(model.index(row), MomentListModel::MomentRole).toMap().value("authorName").toString();
    };
    EXPECT_EQ(nameAt(0), "Bob");
    clock.advance(10);
    EXPECT_EQ(nameAt(0), "老王");
    EXPECT_EQ(nameAt(1), "Carol");
    EXPECT_GE(changed.size(), 1);
}

// The list header's rest state after a reload.
class HeaderOnlyPageState : public MomentListPageState {
public:
    using MomentListPageState::setHeader;
    // Both loads are empty, so the header moves only by the test's own calls and its timer.
    void refresh() override {}
    void loadMore() override {}
};

TEST_F(MomentCardRulesTest, TheHeaderShowsCompletedFor600MsThenFolds) {
    HeaderOnlyPageState state;
    state.setHeader("refreshing");
    state.setHeader("completed");
    clock.advance(599);
    EXPECT_EQ(state.headerState(), "completed");
    clock.advance(1);
    EXPECT_EQ(state.headerState(), "idle");
    // This starts a second rest of 600 ms. When it runs out, the header must not fold, because a
    // new refresh has taken over.
    state.setHeader("completed");
    state.setHeader("refreshing");  // a new pull before the rest: it keeps refreshing
    clock.advance(600);
    EXPECT_EQ(state.headerState(), "refreshing");
}

// A position source whose fixes answer after the given times of the
// manual clock (never: no answer at all).
class ScriptedLocationProvider : public LocationProvider {
public:
    static constexpr qint64 never = -1;
    explicit ScriptedLocationProvider(ManualClock& clock) : clock_(clock) {}
    bool serviceEnabled() override { return enabled; }
    LocationPermission permission() override { return current; }
    QCoro::Task<LocationPermission> requestPermission() override {
        ++permissionRequests;
        // The answer also becomes the current permission, so a later look at it agrees with what
        // the user chose.
        current = answer;
        co_return test::copied(answer);
    }
    std::optional<PositionFix> lastKnownPosition() override { return lastKnown; }
    QCoro::Task<PositionFix> currentPosition(bool high) override {
        // Noted before the wait, so attempts that never answer are listed too.
        requests.append(high ? "high" : "medium");
        const qint64 after = high ? highAfterMs : mediumAfterMs;
        // "Never" is really a sleep of 24 hours, longer than any limit under test, so that the
        // coroutine can still be brought to its end in TearDown.
        co_await clock_.sleep(after == never ? 24LL * 3600 * 1000 : after);
        co_return PositionFix{31.23, 121.47};
    }
    QCoro::Task<std::pair<QString, QString>> reverseGeocode(PositionFix) override { co_return test::copied(place); }

    // By default the service is on, the permission is granted and no last fix is known, so a tap
    // goes straight to a precise request.
    bool enabled = true;
    LocationPermission current = LocationPermission::whileInUse;
    LocationPermission answer = LocationPermission::denied;
    int permissionRequests = 0;
    std::optional<PositionFix> lastKnown;
    qint64 highAfterMs = 100;
    qint64 mediumAfterMs = 100;
    std::pair<QString, QString> place{"人民广场", "上海市黄浦区"};
    QStringList requests;

private:
    ManualClock& clock_;
};

class PublishLocationTest : public MomentCardRulesTest {
protected:
    void SetUp() override { LocationProvider::setInstance(&provider); }
    void TearDown() override {
        // The requests that were never to answer still wait on the clock;
        // they end here, so that nothing of them outlives the test.
        clock.advance(24LL * 3600 * 1000 + 1);
        // Withdrawn only after the sleepers have woken, and before the provider, a member of this
        // fixture, is destroyed.
        LocationProvider::setInstance(nullptr);
    }
    // Taps the row and moves the clock on: the toast, or empty.
    QString locate(PublishMomentPageState& page, qint64 ms) {
        // The spy comes before the tap, because a refusal may show its toast at once.
        QSignalSpy toasts(&page, &PublishMomentPageState::toastRequested);
        page.toggleLocation();
        clock.advance(ms);
        // The given time has to be enough for the lookup to end, whether with a place or a toast.
        // A place must not be held beforehand, or the tap would only drop it.
        EXPECT_FALSE(page.locating());
        return toasts.isEmpty() ? QString() : toasts.last().at(0).toString();
    }
    ScriptedLocationProvider provider{clock};
};

TEST_F(PublishLocationTest, ALastKnownFixIsUsedAsItIsAndAPlaceWithoutANameIsUnknown) {
    PublishMomentPageState page;
    provider.lastKnown = PositionFix{1, 2};
    // No time passes: a last known fix needs no new request, only the name of its place.
    EXPECT_EQ(locate(page, 0), "");
    EXPECT_EQ(page.locationName(), "人民广场");
    EXPECT_TRUE(provider.requests.isEmpty());
    page.toggleLocation();  // held: dropped without asking
    EXPECT_EQ(page.locationName(), "");

    provider.lastKnown.reset();
    // A fix without a place name still counts as found: the row shows the placeholder and no toast
    // appears.
    provider.place = {};
    EXPECT_EQ(locate(page, 100), "");
    EXPECT_EQ(page.locationName(), "未知位置");
    EXPECT_EQ(provider.requests, QStringList{"high"});
}

TEST_F(PublishLocationTest, APreciseFixPast15SecondsFallsBackToAMediumOneBoundAt10) {
    PublishMomentPageState page;
    provider.highAfterMs = ScriptedLocationProvider::never;
    provider.mediumAfterMs = 9000;
    // The precise request is given up at 15,000 ms and the medium one answers 9000 ms later,
    // inside its own limit of 10,000.
    EXPECT_EQ(locate(page, 15000 + 9000), "");
    EXPECT_EQ(provider.requests, (QStringList{"high", "medium"}));
    EXPECT_EQ(page.locationName(), "人民广场");

    page.toggleLocation();
    provider.requests.clear();
    provider.mediumAfterMs = ScriptedLocationProvider::never;
    QSignalSpy toasts(&page, &PublishMomentPageState::toastRequested);
    page.toggleLocation();
    // One millisecond before both limits have run out, 15,000 + 10,000, the page is still looking.
    // locate() is not used here because it expects the search to be over.
    clock.advance(15000 + 9999);
    EXPECT_TRUE(page.locating());
    clock.advance(1);
    EXPECT_FALSE(page.locating());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), "获取定位超时，请检查网络或GPS设置后重试");
    EXPECT_EQ(page.locationName(), "");
}

TEST_F(PublishLocationTest, TheServiceAndThePermissionComeFirst) {
    PublishMomentPageState page;
    struct Case {
        bool enabled;
        LocationPermission current;
        LocationPermission answer;
        const char* toast;
    };
    // The service is checked before the permission. The fourth row would grant access if it asked,
    // yet the toast shows that a permanent refusal is not asked again.
    for (const Case& c :
         std::vector<Case>{{false, LocationPermission::whileInUse, LocationPermission::whileInUse, "定位服务未开启"},
                           {true, LocationPermission::denied, LocationPermission::denied, "定位权限被拒绝"},
                           {true, LocationPermission::denied, LocationPermission::deniedForever,
                            "定位权限被永久拒绝，请在系统设置中开启"},
                           {true, LocationPermission::deniedForever, LocationPermission::always,
                            "定位权限被永久拒绝，请在系统设置中开启"},
                           {true, LocationPermission::denied, LocationPermission::always, ""}}) {
        provider.enabled = c.enabled;
        provider.current = c.current;
        provider.answer = c.answer;
        provider.requests.clear();
        EXPECT_EQ(locate(page, 100), QString::fromUtf8(c.toast)) << c.toast;
        // A position is requested exactly when there is no toast, so a refused case must not touch
        // the position source.
        EXPECT_EQ(provider.requests.isEmpty(), QString::fromUtf8(c.toast) != "") << c.toast;
        // A place found in this round is dropped, because otherwise the next tap would clear it
        // instead of starting a search.
        if (!page.locationName().isEmpty()) page.toggleLocation();
    }
}

}  // namespace
}  // namespace qv
