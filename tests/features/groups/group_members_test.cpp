/*
 * Checks the member list at three levels: the index that sorts and searches records, the page
 * state fed with hand-made events, and the page against the local server. The middle level uses a
 * fake channel that records the page's commands and a fake store that supplies local rows, with a
 * manual clock for the inactivity cut-off. Events go in through onGroupEvent, and the results are
 * read from visibleIds, the labels and the recorded calls. The last test repeats the load and kick
 * path with real storage and real frames.
 */
#include <atomic>
#include <chrono>
#include "features/groups/groups_fixture.h"

#include "features/groups/group_member_index.h"
#include "features/groups/group_members_page_state.h"
#include "support/fake_group_channel.h"
#include "support/fake_group_store.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Builds a member as the server's list has it. Time and nickname are left out when not given, so
// the code under test meets a missing key and not an empty value.
QVariantMap memberRec(const QString& id, const QString& name, int role = 0, QVariant lastActiveAt = {},
                      const QString& nickname = {}) {
    QVariantMap m{{"userId", id}, {"displayName", name}, {"role", role}};
    // A plain 0 is a valid QVariant, so a caller that passes 0 does get the key; only the default
    // leaves it out.
    if (lastActiveAt.isValid()) m.insert("lastActiveAt", lastActiveAt);
    if (!nickname.isEmpty()) m.insert("myNickname", nickname);
    return m;
}

// Stored rows that are answered once the gate opens. (Waiting on a
// private signal such as objectNameChanged through a queued connection
// binds a null reference to its QPrivateSignal argument.)
QCoro::Task<QVariantList> membersGatedRows(const std::atomic<bool>* open, std::atomic<bool>* answered) {
    // The wait sleeps in a coroutine and so gives control back to the event loop, which lets the
    // test go on and open the gate later.
    while (!open->load()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    answered->store(true);
    co_return QVariantList{QVariantMap{{"user_id", "s1"}, {"display_name", "旧"}, {"role", 0}}};
}

// sortedOrder gives positions in the index, not members, so each one is looked up with at.
QStringList orderedNames(const GroupMemberIndex& index) {
    QStringList out;
    for (int i : index.sortedOrder()) out.append(index.at(i).name);
    return out;
}

TEST(GroupMemberIndexTest, SortsByRoleThenPinyinOfTheShownName) {
    const GroupMemberIndex index({memberRec("1", "赵六"), memberRec("2", "张三"), memberRec("3", "李四", 1),
                                  memberRec("4", "Bob"), memberRec("5", "王五", 2), memberRec("6", "阿强"),
                                  // sorted by the nickname, not the display name
                                  memberRec("7", "钱七", 0, {}, "艾米"), memberRec("8", "陈八", 1)});
    // Role 2 comes first, then role 1 with chen before li, then the rest: aimi, aqiang, bob,
    // zhangsan, zhaoliu. By display name the seventh member would be qianqi and stand after Bob;
    // the nickname moves it to the front of the plain members.
    EXPECT_EQ(orderedNames(index), (QStringList{"王五", "陈八", "李四", "艾米", "阿强", "Bob", "张三", "赵六"}));
}

TEST(GroupMemberIndexTest, SearchMatchesNameFullPinyinAndInitialsIgnoringCase) {
    const GroupMemberIndex index(
        {memberRec("1", "张三"), memberRec("2", "李四"), memberRec("3", ""), memberRec("4", "Alice Wong")});
    struct Row {
        const char* query;
        QStringList ids;
    };
    // "zs" finds 张三 by initials and "zhangsan" by full pinyin, while "wong" matches in the middle
    // of a name. A query of spaces filters nothing, so even the member without a name is found.
    const Row rows[] = {
        {"zs", {"1"}}, {"zhangsan", {"1"}}, {"ZHANG", {"1"}},           {"三", {"1"}},
        {"ls", {"2"}}, {"wong", {"4"}},     {"", {"1", "2", "3", "4"}}, {"   ", {"1", "2", "3", "4"}},
        {"zx", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.query);
        QStringList found;
        // Positions are tried in input order, so the expected ids follow the input and not the
        // sorting.
        for (int i = 0; i < index.size(); ++i) {
            if (index.matches(i, QString::fromUtf8(r.query))) found.append(index.at(i).userId);
        }
        EXPECT_EQ(found, r.ids);
    }
}

// Page-state tests without a server: events are handed in directly.
class GroupMembersStateTest : public ::testing::Test {
protected:
    // gtest builds the fields before it calls SetUp, so the state already exists here and gets its
    // group and viewer before a test starts it.
    void SetUp() override {
        ChatSdk::initialize(SdkConfiguration{});
        state.setConversationId("g1");
        state.setMyUserId("me");
    }
    void TearDown() override { ChatSdk::resetForTests(); }
    // Hands in a list the way the server's answer arrives. The default group is the one set in
    // SetUp; another id makes it a foreign group's list.
    void members(const QVariantList& list, const QString& conv = "g1") {
        state.onGroupEvent({{"type", "group_members_response"}, {"conversationId", conv}, {"data", list}});
    }

    // What the page sent: the groups whose members it asked for, the last
    // inactive members it removed, and the actions on one member.
    QStringList requested() const {
        QStringList out;
        for (const QVariantList& args : groups->argsOf("requestMembers")) out.append(args[0].toString());
        return out;
    }
    // The ids are the second argument of the latest kickInactive call; without such a call the
    // result is an empty list.
    QStringList kicked() const {
        const QList<QVariantList> calls = groups->argsOf("kickInactive");
        return calls.isEmpty() ? QStringList() : calls.last()[1].toStringList();
    }
    // Walks over all recorded calls instead of asking for one command at a time, so the order
    // between different commands is kept. The flags print as 1 or 0, as in "admin m 1".
    QStringList sent() const {
        QStringList out;
        for (const test::FakeGroupChannel::Call& call : groups->calls) {
            const QVariantList& a = call.args;
            if (call.command == "setAdmin")
                out.append(QStringLiteral("admin %1 %2").arg(a[1].toString()).arg(a[2].toBool()));
            if (call.command == "muteMember")
                out.append(QStringLiteral("mute %1 %2").arg(a[1].toString()).arg(a[2].toBool()));
            if (call.command == "kickMember") out.append("kick " + a[1].toString());
        }
        return out;
    }

    // Fields are built in this order and destroyed in reverse. The clock has to come before the
    // scope that holds its address, and the state comes last because it is built from the fakes.
    std::shared_ptr<test::FakeGroupChannel> groups = std::make_shared<test::FakeGroupChannel>();
    std::shared_ptr<test::FakeGroupStore> store = std::make_shared<test::FakeGroupStore>();
    ManualClock clock{1'700'000'000'000};
    ScopedClock scoped{&clock};
    GroupMembersPageState state{groups, store};
};

TEST_F(GroupMembersStateTest, InactiveModeListsPlainMembersPastTheCutOffOnTheClock) {
    state.start();
    const qint64 now = clock.nowMs();
    // The viewer "me" is an admin, and "d" and "o" also have a role above 0, so they are not
    // listed however long they were away. Of the plain members, 91 days is past the first cut-off
    // and 89 is not; "c" has no time at all and counts as inactive.
    members({memberRec("me", "我", 1, now), memberRec("a", "甲", 0, now - 91 * kDayMs),
             memberRec("b", "乙", 0, now - 89 * kDayMs), memberRec("c", "丙"),
             memberRec("d", "丁", 1, now - 400 * kDayMs), memberRec("o", "主", 2, 0)});
    state.enterInactiveMode();
    EXPECT_EQ(state.visibleIds(), (QStringList{"a", "c"}));
    // Now "a" is at 93 days and "b" at 91. Moving the clock does not refresh the page by itself;
    // the setMonths call does.
    clock.advance(2 * kDayMs);
    state.setMonths(3);  // the cut-off moves with the clock on each rebuild
    EXPECT_EQ(state.visibleIds(), (QStringList{"a", "b", "c"}));
    state.setMonths(1);
    EXPECT_EQ(state.visibleIds(), (QStringList{"a", "b", "c"}));
    state.setMonths(12);
    // Twelve months is longer than both absences, so only the member without a time is left. The
    // empty text is answered even though a row is still shown.
    EXPECT_EQ(state.visibleIds(), (QStringList{"c"}));
    EXPECT_EQ(state.emptyText(), "没有符合条件的成员");
    // The title counts everybody, whatever is shown.
    EXPECT_EQ(state.title(), "群成员 (6)");
}

TEST_F(GroupMembersStateTest, SelectAllTakesOnlyTheShownRowsAndAKickEndsTheModeAndReloads) {
    state.start();
    members({memberRec("me", "我", 2), memberRec("a", "张三"), memberRec("b", "李四"), memberRec("c", "张飞")});
    state.enterInactiveMode();
    // "zh" matches zhangsan and zhangfei but not lisi, so selecting all must leave "b" out.
    state.setQuery("zh");
    state.selectAllShown();
    EXPECT_EQ(state.selection(), (QStringList{"a", "c"}));
    EXPECT_EQ(state.removeLabel(), "移除 (2)");
    EXPECT_EQ(state.confirmRemoveText(), "确定移除 2 名成员？");
    // The first call takes "a" out and the second appends it again, which moves it behind "c".
    state.toggleSelected("a");
    state.toggleSelected("a");
    EXPECT_EQ(state.selection(), (QStringList{"c", "a"}));  // insertion order
    state.removeSelected();
    EXPECT_EQ(kicked(), (QStringList{"c", "a"}));
    // A new period changes who is eligible, so the selection is dropped with it and the label goes
    // blank.
    state.setMonths(6);
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_EQ(state.removeLabel(), "");

    state.toggleSelected("b");
    // Earlier requests are forgotten here, so requested() counts just the reloads that the success
    // events below cause.
    groups->calls.clear();
    state.onGroupEvent({{"type", "group_kick_inactive_success"}});
    EXPECT_FALSE(state.inactiveMode());
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_EQ(requested(), QStringList{"g1"});
    state.onGroupEvent({{"type", "group_set_admin_success"}});
    EXPECT_EQ(requested().size(), 2);
}

TEST_F(GroupMembersStateTest, ActionSheetFollowsTheViewersRoleFromTheList) {
    state.start();
    struct Row {
        int myRole;
        const char* target;
        QStringList actions;
    };
    const QVariantList list{memberRec("o", "主", 2), memberRec("adm", "管", 1), memberRec("m", "员"),
                            QVariantMap{{"userId", "mm"}, {"displayName", "静"}, {"role", 0}, {"isMuted", true}}};
    // Nobody acts on their own row, and a viewer with role 0 gets no actions. Only the owner may
    // change the admin role, while an admin may still mute or kick another admin. A muted member
    // gets the label that lifts the mute.
    const Row rows[] = {
        {2, "o", {}},
        {2, "adm", {"取消管理员", "禁言", "踢出 管"}},
        {2, "m", {"设为管理员", "禁言", "踢出 员"}},
        {1, "adm", {"禁言", "踢出 管"}},
        {1, "mm", {"解除禁言", "踢出 静"}},
        {0, "m", {}},
    };
    // The state is shared by the rows, so each round sends a complete list with the viewer's own
    // record in the wanted role.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.myRole) + r.target);
        QVariantList withMe = list;
        withMe.append(memberRec("me", "我", r.myRole));
        members(withMe);
        QStringList labels;
        for (const QVariant& a : state.memberActions(r.target)) labels.append(a.toMap().value("label").toString());
        EXPECT_EQ(labels, r.actions);
    }
    // The viewer's role in the list wins over the page's arguments.
    state.setIsOwner(true);
    members({memberRec("me", "我", 0), memberRec("m", "员")});
    EXPECT_TRUE(state.memberActions("m").isEmpty());
    members({memberRec("me", "我", 2), memberRec("m", "员"), memberRec("mm", "静")});
    // "m" is neither an admin nor muted in this list, so both toggles are sent as true.
    state.runMemberAction("m", "admin");
    state.runMemberAction("m", "mute");
    state.runMemberAction("m", "kick");
    EXPECT_EQ(sent(), (QStringList{"admin m 1", "mute m 1", "kick m"}));
}

TEST_F(GroupMembersStateTest, ProfilesOpenByAddFriendModeAndOwnRowDoesNothing) {
    state.start();
    QStringList opened;
    QStringList toasts;
    QObject::connect(&state, &GroupMembersPageState::openProfile, &state,
                     [&](const QString& id, bool, const QString&) { opened.append(id); });
    QObject::connect(&state, &GroupMembersPageState::toast, &state, [&](const QString& t) { toasts.append(t); });
    // The page is told that the viewer is a manager, but the list that follows gives role 0. The
    // toast shows that the list decides.
    state.setIsManager(true);
    state.setAddFriendMode(2);
    members({memberRec("me", "我", 0), memberRec("x", "他")});  // lost the admin role meanwhile
    state.openMember("x");
    // The viewer's own row gives neither a profile nor a toast, so the single toast below belongs
    // to "x".
    state.openMember("me");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(toasts, QStringList{"该群不允许添加好友"});
    state.setAddFriendMode(0);
    state.openMember("x");
    EXPECT_EQ(opened, QStringList{"x"});
}

TEST_F(GroupMembersStateTest, StoredRowsShowUntilTheServerAnswersAndNeverReplaceItsList) {
    // Stored rows use user_id and display_name where the server's records use userId and
    // displayName; the page has to read both forms. They are sorted by role as well, so "s2" comes
    // first.
    store->members = QVariantList{QVariantMap{{"user_id", "s1"}, {"display_name", "李四"}, {"role", 0}},
                                  QVariantMap{{"user_id", "s2"}, {"display_name", "主"}, {"role", 2}}};
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.memberCount() == 2; }));
    EXPECT_EQ(state.visibleIds(), (QStringList{"s2", "s1"}));

    // Stored rows that arrive after the server's list change nothing.
    std::atomic<bool> open{false};
    std::atomic<bool> answered{false};
    // From here on the store's answer waits at the gate. Both flags live in the test and are
    // passed on as pointers, so they must outlive the coroutine.
    store->membersAnswer = [&open, &answered](QString) { return membersGatedRows(&open, &answered); };
    GroupMembersPageState late(groups, store);
    late.setConversationId("g1");
    late.start();
    // The gate is still closed, so the server's list is certain to come before the stored rows.
    late.onGroupEvent(
        {{"type", "group_members_response"}, {"conversationId", "g1"}, {"data", QVariantList{memberRec("x", "新")}}});
    open.store(true);
    ASSERT_TRUE(waitUntil([&] { return answered.load(); }));
    EXPECT_EQ(late.visibleIds(), QStringList{"x"});
}

TEST_F(GroupMembersStateTest, ListsOfOtherGroupsOrWithoutAListAreIgnored) {
    state.start();
    members({memberRec("a", "甲")});
    members({memberRec("b", "乙"), memberRec("c", "丙")}, "g2");
    // The group is right this time, so it is the data, a string and no list, that gets the event
    // ignored.
    state.onGroupEvent({{"type", "group_members_response"}, {"conversationId", "g1"}, {"data", "x"}});
    EXPECT_EQ(state.visibleIds(), QStringList{"a"});
    // After close even a valid list for the page's own group is dropped and the last rows stay.
    state.close();
    members({memberRec("z", "后")});
    EXPECT_EQ(state.visibleIds(), QStringList{"a"});
}

// Against the server: local rows first, then the server's list (saved),
// and a kick asks for the members again.
class GroupMembersServerTest : public test::GroupsFixture {};

TEST_F(GroupMembersServerTest, TheServerListReplacesStoredRowsIsSavedAndAKickReloads) {
    const QString conv = hub->createGroup("成员群", {me.userId, bob.userId, carol.userId});
    connectAs(me);
    // This stored member is not in the server's group, so it can reach the page only from the
    // local rows.
    runTask(groupStore->saveLocalMembers(conv, {memberRec("old", "旧人")}));
    GroupMembersPageState page(groups, groupStore);
    page.setConversationId(conv);
    page.setMyUserId(id(me));
    page.start();
    // The local rows alone would give a count of 1, so 3 means that the server's list has replaced
    // them.
    ASSERT_TRUE(waitUntil([&] { return page.memberCount() == 3; }));
    EXPECT_FALSE(page.visibleIds().contains("old"));
    EXPECT_EQ(page.visibleIds().first(), id(me));  // the owner first
    // Saving runs apart from showing the list, so the store is polled until it holds the three
    // members.
    ASSERT_TRUE(waitUntil([&] { return runTask(groupStore->loadLocalMembers(conv)).size() == 3; }));

    page.runMemberAction(id(bob), "kick");
    ASSERT_TRUE(waitUntil([&] { return page.memberCount() == 2; }));
    // One request comes from start and the other from the reload after the kick.
    EXPECT_EQ(realtime->framesOfType("get_group_members").size(), 2);
    EXPECT_FALSE(page.visibleIds().contains(id(bob)));
}

}  // namespace
}  // namespace qv
