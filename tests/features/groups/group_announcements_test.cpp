/*
 * Checks group announcements from the stored text up to the page. Table tests pin down the free
 * functions that parse, preview, date and strip text. GroupAnnouncementsPageState then runs over a
 * fake channel, with events handed in directly and its calls read back, which covers rights,
 * merging and publishing. The last test sends a publish and a delete through the real channel to
 * the test server, and the page changes when the resulting events return.
 */
#include "features/groups/groups_fixture.h"

#include <QTimeZone>

#include "features/groups/group_announcements.h"
#include "features/groups/group_announcements_page_state.h"
#include "support/fake_group_channel.h"
#include "support/ready_task.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// Flattens each entry to "id:content" so that a whole list compares in one expectation; an entry
// without content shows as "a1:".
QStringList announcementContents(const QVariantList& list) {
    QStringList out;
    for (const QVariant& a : list)
        out.append(a.toMap().value("id").toString() + ":" + a.toMap().value("content").toString());
    return out;
}

// Text counts as a list when it is a JSON array holding objects alone. Anything else that is not
// empty becomes one entry with the id "legacy" and the whole text as content: the array ending in
// 3 falls back this way, and so does a bare object.
TEST(GroupAnnouncementsTest, StoredFormsParseAsAListOrOneLegacyAnnouncement) {
    struct Row {
        const char* stored;
        QStringList parsed;
        // The preview does not simply follow the parsed list. For the array ending in 3 it still
        // finds "x" although the list falls back to legacy, and for the numeric content 5 it shows
        // the raw text although the list reads "5".
        const char* preview;
    };
    const Row rows[] = {
        {"", {}, ""},
        {"[]", {}, ""},
        {R"([{"id":"a1","content":"周五聚餐"},{"id":"a2","content":"旧的"}])", {"a1:周五聚餐", "a2:旧的"}, "周五聚餐"},
        {"明天停电", {"legacy:明天停电"}, "明天停电"},
        {R"([{"id":"a1","content":"x"},3])", {R"(legacy:[{"id":"a1","content":"x"},3])"}, "x"},
        {R"({"content":"x"})", {R"(legacy:{"content":"x"})"}, R"({"content":"x"})"},
        {R"([1])", {"legacy:[1]"}, "[1]"},
        {R"([{"id":"a1"}])", {"a1:"}, ""},
        {R"([{"id":"a1","content":5}])", {"a1:5"}, R"([{"id":"a1","content":5}])"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        const QString stored = QString::fromUtf8(r.stored);
        EXPECT_EQ(announcementContents(parseAnnouncements(stored)), r.parsed);
        EXPECT_EQ(announcementPreviewText({{"announcement", stored}}), QString::fromUtf8(r.preview));
    }
    EXPECT_EQ(announcementPreviewText({}), "");
}

TEST(GroupAnnouncementsTest, TimeLinesByDayInAPinnedZone) {
    // The zone is fixed because day boundaries depend on it; with the machine's own zone the
    // expected texts would vary.
    const QTimeZone zone("Asia/Shanghai");
    // Without time zone data on the machine the zone is invalid and the rows would mean nothing,
    // so the test stops here.
    ASSERT_TRUE(zone.isValid());
    // Days are compared by calendar, not by hours passed: 23:59 on the 15th is about ten hours
    // before this moment and still reads as yesterday. An earlier day of the same year keeps its
    // time, while one of another year shows the date alone.
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0), zone);
    auto at = [&](QDate d, QTime t) { return QVariant(QDateTime(d, t, zone).toMSecsSinceEpoch()); };
    struct Row {
        // Milliseconds since the epoch. A fraction is tolerated, but 0.5 holds no whole
        // millisecond and gives an empty text like zero, negative and missing values. A string of
        // digits is not taken as a number.
        QVariant value;
        const char* expected;
    };
    const Row rows[] = {
        {at(QDate(2026, 12, 16), QTime(9, 5)), "今天 09:05"},
        {at(QDate(2026, 12, 15), QTime(23, 59)), "昨天 23:59"},
        {at(QDate(2026, 3, 7), QTime(14, 30)), "3月7日 14:30"},
        {at(QDate(2025, 12, 31), QTime(8, 0)), "2025年12月31日"},
        {QVariant(double(QDateTime(QDate(2026, 12, 16), QTime(9, 5), zone).toMSecsSinceEpoch()) + 0.7), "今天 09:05"},
        {QVariant(0), ""},
        {QVariant(-5), ""},
        {QVariant(0.5), ""},
        {QVariant(), ""},
        {QVariant("1700000000000"), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value.toString().toStdString());
        EXPECT_EQ(formatAnnouncementTime(r.value, now), QString::fromUtf8(r.expected));
    }
}

// A "<" opens a tag when a letter or a slash follows directly, so "1 <2 and 3>" and "< b>x" stay
// whole. Spaces around the text are kept too, which publish() relies on.
TEST(GroupAnnouncementsTest, StripRemovesTagsOnlyAndKeepsEverythingElse) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"<b>重要</b>", "重要"},  {"<p></p>", ""},
        {"  空格  ", "  空格  "}, {"1 <2 and 3>", "1 <2 and 3>"},
        {"a<br/>b", "ab"},        {"<img src=x onerror=y>", ""},
        {"<B>x</B>", "x"},        {"< b>x", "< b>x"},
        {"x > y", "x > y"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(stripHtmlTags(QString::fromUtf8(r.in)), QString::fromUtf8(r.out));
    }
}

class GroupAnnouncementsStateTest : public ::testing::Test {
protected:
    // The SDK is set up for each test and reset after it, so no state passes from one test to the
    // next.
    void SetUp() override { ChatSdk::initialize(SdkConfiguration{}); }
    void TearDown() override { ChatSdk::resetForTests(); }
    // The announcements sent, "group|content".
    QStringList published() const {
        QStringList out;
        for (const QVariantList& a : groups->argsOf("setAnnouncement"))
            out.append(a[0].toString() + "|" + a[1].toString());
        return out;
    }
    std::shared_ptr<test::FakeGroupChannel> groups = std::make_shared<test::FakeGroupChannel>();
};

// My own row in the cached members decides first, by its role. In "cached role 0 beats admin ids"
// the ids list me but the row says 0, so the answer is no. When the cache has no row for me, as in
// "owner missing from cache", the owner and admin ids decide.
TEST_F(GroupAnnouncementsStateTest, ManagersComeFromTheCachedMemberRoleElseOwnerAndAdminIds) {
    struct Row {
        const char* label;
        QVariantMap conversation;
        bool canManage;
    };
    const QVariantList adminRow{QVariantMap{{"userId", "me"}, {"role", 1}}};
    const QVariantList memberRow{QVariantMap{{"userId", "me"}, {"role", 0}}};
    const QVariantList others{QVariantMap{{"userId", "x"}, {"role", 2}}};
    const Row rows[] = {
        {"owner id", {{"id", "g"}, {"ownerId", "me"}}, true},
        {"snake owner id", {{"id", "g"}, {"owner_id", "me"}}, true},
        {"admin ids", {{"id", "g"}, {"adminIds", QVariantList{"me"}}}, true},
        {"cached role 0 beats admin ids",
         {{"id", "g"}, {"adminIds", QVariantList{"me"}}, {"_cached_members", memberRow}},
         false},
        {"cached admin", {{"id", "g"}, {"_cached_members", adminRow}}, true},
        {"owner missing from cache", {{"id", "g"}, {"ownerId", "me"}, {"_cached_members", others}}, true},
        {"nobody", {{"id", "g"}, {"ownerId", "x"}}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // A new page per row keeps rights from one case out of the next.
        GroupAnnouncementsPageState state(groups);
        state.start(r.conversation, "me");
        EXPECT_EQ(state.canManage(), r.canManage);
    }
    // An empty user id equals the empty ownerId as a string, yet it must not grant rights.
    GroupAnnouncementsPageState unknown(groups);
    unknown.start({{"id", "g"}, {"ownerId", ""}}, "");
    EXPECT_FALSE(unknown.canManage());
}

TEST_F(GroupAnnouncementsStateTest, EventsOfThisGroupWithAnAnnouncementReplaceTheListAndTheMap) {
    GroupAnnouncementsPageState state(groups);
    QVariantMap written;
    QObject::connect(&state, &GroupAnnouncementsPageState::conversationUpdated, &state,
                     [&](const QVariantMap& c) { written = c; });
    state.start({{"id", "g"}, {"announcement", "旧公告"}, {"ownerId", "me"}}, "me");
    ASSERT_EQ(state.announcements().size(), 1);
    // Even the owner cannot delete the legacy entry; an entry with an id of its own can be
    // deleted, as shown for "a1" below.
    EXPECT_FALSE(state.canDelete("legacy"));
    // This event is for the right group but carries no announcement key, and the next one has the
    // key but names another group. Neither may touch the list.
    state.onGroupEvent(
        {{"type", "group_info_updated"}, {"data", QVariantMap{{"conversationId", "g"}, {"name", "新名"}}}});
    state.onGroupEvent(
        {{"type", "group_info_updated"}, {"data", QVariantMap{{"conversationId", "other"}, {"announcement", "[]"}}}});
    EXPECT_EQ(state.announcements().size(), 1);
    state.onGroupEvent(
        {{"type", "group_announcement_updated"},
         {"data", QVariantMap{{"conversationId", "g"}, {"announcement", R"([{"id":"a1","content":"新"}])"}}}});
    EXPECT_EQ(announcementContents(state.announcements()), QStringList{"a1:新"});
    // The conversation map receives the stored text as it came, not the parsed list.
    EXPECT_EQ(written.value("announcement").toString(), R"([{"id":"a1","content":"新"}])");
    EXPECT_TRUE(state.canDelete("a1"));
    // An empty array is a real value and clears the list, unlike a missing key.
    state.onGroupEvent({{"type", "group_announcement_updated"},
                        {"data", QVariantMap{{"conversationId", "g"}, {"announcement", "[]"}}}});
    EXPECT_TRUE(state.empty());
}

// Tags are removed before the blank check, so "<p></p>" counts as blank. The check does not trim
// what is sent: "  保留空格 " goes out with its spaces, and a refused text makes no call on the
// channel.
TEST_F(GroupAnnouncementsStateTest, PublishSendsTheStrippedTextAndNothingForBlankOrTagsOnly) {
    GroupAnnouncementsPageState state(groups);
    state.start({{"id", "g"}}, "me");
    EXPECT_TRUE(state.publish("<b>开会</b>"));
    EXPECT_FALSE(state.publish("<p></p>"));
    EXPECT_FALSE(state.publish("   "));
    EXPECT_TRUE(state.publish("  保留空格 "));
    EXPECT_EQ(published(), (QStringList{"g|开会", "g|  保留空格 "}));
}

TEST_F(GroupAnnouncementsStateTest, AnEmptyStoredRowKeepsTheAnnouncementsOfTheMap) {
    // Stands in for the lookup of the stored row, handing back a finished task. Its announcement
    // is present but empty, which must not wipe the one already in the map.
    auto emptyRow = [](QString) { return test::ready(std::optional<QVariantMap>(QVariantMap{{"announcement", ""}})); };
    GroupAnnouncementsPageState state(groups);
    state.start({{"id", "g"}, {"announcement", "保留"}}, "me", emptyRow);
    EXPECT_EQ(announcementContents(state.announcements()), QStringList{"legacy:保留"});
    // Here the map has no announcement, so the stored one fills the gap.
    auto storedRow = [](QString) {
        return test::ready(std::optional<QVariantMap>(QVariantMap{{"announcement", "来自本地"}}));
    };
    GroupAnnouncementsPageState second(groups);
    second.start({{"id", "g"}}, "me", storedRow);
    EXPECT_EQ(announcementContents(second.announcements()), QStringList{"legacy:来自本地"});
}

// A publish travels to the server and the page shows what comes back.
class GroupAnnouncementsServerTest : public test::GroupsFixture {};

TEST_F(GroupAnnouncementsServerTest, PublishedAndDeletedAnnouncementsComeBackAsTheList) {
    const QString conv = hub->createGroup("公告群", {me.userId, bob.userId});
    connectAs(me);
    GroupAnnouncementsPageState page(groups);
    page.start({{"id", conv}, {"ownerId", id(me)}}, id(me));
    ASSERT_TRUE(page.canManage());
    // The return value tells only that the text was accepted for sending; the list grows when the
    // server's event arrives.
    ASSERT_TRUE(page.publish("<i>周五</i>聚餐"));
    ASSERT_TRUE(waitUntil([&] { return page.announcements().size() == 1; }));
    // The id is the server's, so the delete below has to take it from the returned entry.
    const QVariantMap first = page.announcements().first().toMap();
    EXPECT_EQ(first.value("content"), "周五聚餐");
    EXPECT_FALSE(page.timeLine(first.value("publishedAt")).isEmpty());
    page.deleteAnnouncement(first.value("id").toString());
    ASSERT_TRUE(waitUntil([&] { return page.empty(); }));
}

}  // namespace
}  // namespace qv
