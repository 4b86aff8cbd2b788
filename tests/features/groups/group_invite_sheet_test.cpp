/*
 * Covers inviting friends to a group and the neighbouring parts of the info page: changing the
 * avatar, the member preview, the short id and the search and gallery requests. The loader and the
 * sheet are tested alone first; then GroupsFixture connects a page to a hub, where the tests
 * follow an action from the page to the sent frame and back through the member list. Friends,
 * picker and uploader are fakes that refer to variables of the test, so those variables must
 * outlive the pages using them. Results that arrive asynchronously are awaited with waitUntil
 * before they are checked.
 */
#include "features/groups/groups_fixture.h"

#include <qcoro/qcorosignal.h>

#include "features/groups/group_friends.h"
#include "features/groups/group_info_page_state.h"
#include "features/groups/group_invite_sheet_state.h"
#include "support/fake_group_channel.h"
#include "support/fake_group_friends.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// Holds a suspended load until released.
class SheetGate : public QObject {
    Q_OBJECT
public:
    // The signal is not remembered: a load that starts waiting after release() stays suspended
    // until the next one.
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

QVariantMap sheetFriend(const QString& id, const QString& name) { return {{"userId", id}, {"displayName", name}}; }

// A friends source whose answers the test sets and whose calls it counts.
struct SheetFriendsFake {
    // Answers are read when a call runs, not when source() is made, so a test may change them
    // between two requests on the same source.
    QVariantList local;
    QVariantMap server;
    bool serverThrows = false;
    int serverCalls = 0;
    // When set, the local read waits for the gate's release.
    SheetGate* gate = nullptr;

    // The lambdas hold a plain pointer to this fake, so it must outlive the returned source and
    // any load still running. The tests declare the fake before the page for that reason.
    std::shared_ptr<test::FakeGroupFriends> source() {
        auto s = std::make_shared<test::FakeGroupFriends>();
        s->local = [this]() -> QCoro::Task<QVariantList> {
            if (gate) co_await qCoro(gate, &SheetGate::released);
            // Copied after the wait, so a gated load returns the list as it stands at the release,
            // not at the request.
            QVariantList copy = local;
            co_return copy;
        };
        s->server = [this]() -> QCoro::Task<QVariantMap> {
            // Counted before the possible throw, so a failed request counts too and the offline
            // case can be awaited like the others.
            ++serverCalls;
            if (serverThrows) throw std::runtime_error("offline");
            QVariantMap copy = server;
            co_return copy;
        };
        return s;
    }
};

TEST(GroupFriendsTest, LocalFriendsFirstTheServersListOnlyWhenThereAreNone) {
    const QVariantList localList{sheetFriend("1", "甲")};
    const QVariantList serverList{sheetFriend("2", "乙"), sheetFriend("3", "丙")};
    struct Case {
        const char* what;
        QVariantList local;
        QVariantMap server;
        bool serverThrows;
        QVariantList expected;
    };
    // When there are no local friends, the server's list counts only if success is the boolean
    // true. The string "true" gives an empty result even though data holds two friends, and so do
    // a refusal and an exception.
    const Case cases[] = {
        {"local list, server refreshed in the background",
         localList,
         {{"success", true}, {"data", serverList}},
         false,
         localList},
        {"no local list: the server's", {}, {{"success", true}, {"data", serverList}}, false, serverList},
        {"no local list, server refuses", {}, {{"success", false}, {"data", serverList}}, false, {}},
        {"no local list, success not a bool", {}, {{"success", "true"}, {"data", serverList}}, false, {}},
        {"no local list, server fails", {}, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake per case starts with serverCalls at 0 and no gate. It stays alive through the
        // wait below, because in the first case the server may still be asked after the local list
        // has been returned.
        SheetFriendsFake fake{c.local, c.server, c.serverThrows};
        EXPECT_EQ(runTask(loadGroupFriends(fake.source())), c.expected);
        // The server is asked exactly once either way.
        ASSERT_TRUE(waitUntil([&] { return fake.serverCalls == 1; }));
    }
    // A source of this kind gives an empty list rather than an error.
    EXPECT_TRUE(runTask(loadGroupFriends(std::make_shared<NoGroupFriends>())).isEmpty());
}

TEST(GroupInviteSheetTest, MembersCannotBePickedAndPicksKeepTheirOrder) {
    // Friends come in two shapes, userId with displayName or id with name, and the sheet must read
    // both. "m" is also in the member list, and the last friend has no id at all.
    GroupInviteSheetState sheet({sheetFriend("a", "甲"), QVariantMap{{"id", "b"}, {"name", "乙"}},
                                 sheetFriend("m", "已在"), QVariantMap{{"displayName", "无id"}}},
                                {"m"});
    EXPECT_FALSE(sheet.canConfirm());
    EXPECT_EQ(sheet.confirmLabel(), "确定 (0)");
    sheet.toggle("m");         // already a member
    sheet.toggle("");          // a friend without an id
    sheet.toggle("stranger");  // not one of the friends
    EXPECT_TRUE(sheet.selectedIds().isEmpty());

    sheet.toggle("b");
    sheet.toggle("a");
    EXPECT_EQ(sheet.selectedIds(), (QStringList{"b", "a"}));
    sheet.toggle("b");
    sheet.toggle("b");  // unticked and ticked again: now last
    EXPECT_EQ(sheet.selectedIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(sheet.confirmLabel(), "确定 (2)");
    EXPECT_TRUE(sheet.canConfirm());

    // Rows keep the order of the friends, not of the picks: b was picked last but is still at
    // index 1. The friend without an id keeps its row as well and is not taken for a member.
    const QVariantList rows = sheet.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].toMap().value("name"), "乙");
    EXPECT_TRUE(rows[1].toMap().value("selected").toBool());
    EXPECT_TRUE(rows[2].toMap().value("inGroup").toBool());
    EXPECT_FALSE(rows[3].toMap().value("inGroup").toBool());
}

class GroupInviteFlowTest : public test::GroupsFixture {
protected:
    void TearDown() override { test::GroupsFixture::TearDown(); }
};

// The sheet marks the members the page knows; confirming sends one
// group_invite with the picked ids in order, and the server adds them.
TEST_F(GroupInviteFlowTest, ThePickedFriendsAreInvitedInOneCommand) {
    // The group starts with two members, me and bob. Carol and dave are friends outside it, so
    // they can be picked.
    const QString conv = hub->createGroup("邀请群", {me.userId, bob.userId});
    const test::WsAccount dave = makeAccount(QStringLiteral("dave"));
    connectAs(me);
    SheetFriendsFake fake;
    fake.local = {sheetFriend(id(bob), "bob"), sheetFriend(id(dave), "dave"), sheetFriend(id(carol), "carol")};
    const std::shared_ptr<GroupFriends> friends = fake.source();
    GroupInfoPageState page(groups, {}, transport, friends);
    QStringList toasts;
    QObject::connect(&page, &GroupInfoPageState::toast, &page,
                     [&](const QString& k, const QString& t) { toasts.append(k + ":" + t); });
    page.start({{"id", conv}, {"groupName", "邀请群"}}, id(me));
    // The sheet takes its marks from the page's members, so opening it before the list has arrived
    // could leave bob's row unmarked.
    ASSERT_TRUE(waitUntil([&] { return page.members().size() == 2; }));

    page.requestInvite();
    ASSERT_TRUE(waitUntil([&] { return page.inviteSheet() != nullptr; }));
    GroupInviteSheetState* sheet = page.inviteSheet();
    EXPECT_TRUE(sheet->rows()[0].toMap().value("inGroup").toBool());
    // Carol is picked before dave although dave comes first in the friend list. The frame must
    // therefore carry carol, dave; list order would give dave, carol.
    sheet->toggle(id(carol));
    sheet->toggle(id(dave));
    page.confirmInvite();
    // The page gives the sheet up within confirmInvite() itself, so the local sheet pointer must
    // not be used from here on.
    EXPECT_EQ(page.inviteSheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return lastFrame("group_invite", me.userId).has_value(); }));
    const QVariantList sent = lastFrame("group_invite", me.userId)->value("memberIds").toList();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toString(), id(carol));
    EXPECT_EQ(sent[1].toString(), id(dave));
    EXPECT_EQ(toasts, QStringList{"success:已邀请 2 人"});
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->members.contains(dave.userId); }));
    // The new members reach the page through its events.
    ASSERT_TRUE(waitUntil([&] { return page.members().size() == 4; }));

    // A reopened sheet starts with nothing picked, and closing sends nothing.
    page.requestInvite();
    ASSERT_TRUE(waitUntil([&] { return page.inviteSheet() != nullptr; }));
    EXPECT_TRUE(page.inviteSheet()->selectedIds().isEmpty());
    EXPECT_FALSE(page.inviteSheet()->canConfirm());
    page.confirmInvite();  // nothing picked: not sent, the sheet stays
    EXPECT_NE(page.inviteSheet(), nullptr);
    page.closeInviteSheet();
    EXPECT_EQ(page.inviteSheet(), nullptr);
    // Counts the whole test: one frame from the first confirmation, none from the empty
    // confirmation or from closing.
    EXPECT_EQ(realtime->framesOfType("group_invite").size(), 1);
}

// Where only admins may invite, a plain member is told so and nothing is
// sent; an admin gets the sheet.
TEST_F(GroupInviteFlowTest, OnlyManagersInviteWhereOnlyAdminsMay) {
    const QString conv = hub->createGroup("严格群", {me.userId, bob.userId, carol.userId});
    // The hub's group is changed directly, before either account connects. Mode 2 restricts
    // inviting to managers, and role 1 makes carol an admin while bob keeps the role createGroup
    // gave him.
    hub->mutableGroup(conv)->joinMode = 2;
    hub->mutableGroup(conv)->members[carol.userId].role = 1;
    SheetFriendsFake fake;
    fake.local = {sheetFriend("x", "x")};
    const std::shared_ptr<GroupFriends> friends = fake.source();
    const struct {
        const test::WsAccount* who;
        bool sheet;
    } rows[] = {{&bob, false}, {&carol, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sheet ? "admin" : "member");
        connectAs(*r.who);
        // A new page for each account, since the right to invite depends on the user id given to
        // start() and on that user's role.
        GroupInfoPageState page(groups, {}, transport, friends);
        QStringList toasts;
        QObject::connect(&page, &GroupInfoPageState::toast, &page,
                         [&](const QString& k, const QString& t) { toasts.append(k + ":" + t); });
        page.start({{"id", conv}, {"joinMode", 2}}, id(*r.who));
        // The map given to start() names no owner or admins, so carol's role is known only once
        // the member list has come in. Asking earlier could refuse her.
        ASSERT_TRUE(waitUntil([&] { return page.members().size() == 3; }));
        page.requestInvite();
        if (r.sheet) {
            ASSERT_TRUE(waitUntil([&] { return page.inviteSheet() != nullptr; }));
        } else {
            // Checked without a wait: the refusal is raised within requestInvite(), before any
            // friends are loaded.
            EXPECT_EQ(toasts, QStringList{"info:仅管理员可邀请"});
            EXPECT_EQ(page.inviteSheet(), nullptr);
        }
    }
}

TEST_F(GroupInviteFlowTest, NoFriendsIsSaidAndAClosedPageShowsNothing) {
    const QString conv = hub->createGroup("邀请群", {me.userId});
    connectAs(me);
    SheetFriendsFake fake;
    // With no local friends the loader turns to the server, which answers successfully with an
    // empty list. That is no failure, so the user gets an info toast and no sheet.
    fake.server = {{"success", true}, {"data", QVariantList{}}};
    const std::shared_ptr<GroupFriends> friends = fake.source();
    GroupInfoPageState page(groups, {}, transport, friends);
    QStringList toasts;
    QObject::connect(&page, &GroupInfoPageState::toast, &page,
                     [&](const QString& k, const QString& t) { toasts.append(k + ":" + t); });
    page.start({{"id", conv}}, id(me));
    page.requestInvite();
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{"info:暂无好友可邀请"});
    EXPECT_EQ(page.inviteSheet(), nullptr);

    // Closed while the friends load: no sheet, no toast.
    fake.local = {sheetFriend(id(bob), "bob")};
    SheetGate gate;
    // The second load stops at its first read, so close() is certain to come while it is pending.
    // The release then resumes a load whose page is already closed.
    fake.gate = &gate;
    toasts.clear();
    page.requestInvite();
    page.close();
    gate.release();
    // One call belongs to the first request and one to the second. Reaching 2 shows that the
    // second load went on after the release, so the missing sheet below is not merely a load still
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return fake.serverCalls == 2; }));  // the background refresh ran
    EXPECT_EQ(page.inviteSheet(), nullptr);
    EXPECT_TRUE(toasts.isEmpty());
}

// Stands in for the upload service: it notes each path it is given and answers with whatever next
// holds at that moment.
class FakeSheetUploader : public GroupAvatarUploader {
public:
    QCoro::Task<Result> uploadAvatar(QString localPath) override {
        paths.append(localPath);
        Result copy = next;
        co_return copy;
    }
    Result next;
    QStringList paths;
};

// The avatar tap: a cancelled pick ends silently; a picked picture is
// uploaded and one group_update with only the new URL goes out; without
// an upload service the pick is refused aloud.
TEST_F(GroupInviteFlowTest, TheAvatarTapPicksUploadsAndSendsOnlyTheNewUrl) {
    const QString conv = hub->createGroup("头像群", {me.userId, bob.userId});
    connectAs(me);
    std::optional<QString> pick;
    QStringList titles;
    // Both variables are captured by reference. An empty pick stands for a cancelled dialog, and
    // setting pick later changes the outcome of the next tap. The titles list doubles as a count
    // of how often the picker was opened.
    auto picker = [&](QString title) -> QCoro::Task<std::optional<QString>> {
        titles.append(title);
        std::optional<QString> copy = pick;
        co_return copy;
    };
    FakeSheetUploader uploader;
    uploader.next = {true, QString("https://oss.example/avatars/new.png"), ""};
    GroupInfoPageState page(groups, {}, transport);
    QStringList toasts;
    QObject::connect(&page, &GroupInfoPageState::toast, &page,
                     [&](const QString& k, const QString& t) { toasts.append(k + ":" + t); });
    QVariantMap chatMap;
    QObject::connect(&page, &GroupInfoPageState::conversationUpdated, &page,
                     [&](const QVariantMap& c) { chatMap = c; });
    page.setAvatarTools(picker, &uploader);
    // Naming me as owner in the map allows the tap at once, with no wait for the member list.
    page.start({{"id", conv}, {"groupName", "头像群"}, {"ownerId", id(me)}}, id(me));

    page.changeAvatarFromPicker();  // cancelled
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 1; }));
    EXPECT_EQ(titles.first(), "更换群头像");
    // Cancelling must leave no trace: nothing uploaded, and the busy flag down so that the next
    // tap is accepted.
    EXPECT_TRUE(uploader.paths.isEmpty());
    EXPECT_FALSE(page.avatarBusy());

    pick = QStringLiteral("/tmp/picked.png");
    page.changeAvatarFromPicker();
    ASSERT_TRUE(waitUntil([&] { return toasts.contains("success:群头像已更新"); }));
    EXPECT_EQ(uploader.paths, QStringList{"/tmp/picked.png"});
    ASSERT_TRUE(waitUntil([&] { return lastFrame("group_update", me.userId).has_value(); }));
    const QVariantMap frame = *lastFrame("group_update", me.userId);
    // QVariantMap returns its keys sorted, so this exact list also proves that no other field,
    // such as the group's name, is sent along.
    EXPECT_EQ(QStringList(frame.keys()), (QStringList{"avatarUrl", "conversationId", "type"}));
    EXPECT_EQ(frame.value("avatarUrl"), "https://oss.example/avatars/new.png");
    // The new URL has to appear under three keys, both in the page's group and in the map of
    // conversationUpdated, so a reader of any of them sees the new picture.
    for (const char* key : {"groupAvatar", "avatarUrl", "group_avatar"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(page.group().value(key), "https://oss.example/avatars/new.png");
        EXPECT_EQ(chatMap.value(key), "https://oss.example/avatars/new.png");
    }
    EXPECT_EQ(page.avatarUrl(), "https://oss.example/avatars/new.png");

    toasts.clear();
    // The picker stays in place and only the uploader is taken away, so the failure comes from the
    // missing service. The frame count below stays at 1.
    page.setAvatarTools(picker, nullptr);
    page.changeAvatarFromPicker();
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{"error:上传失败: 上传服务不可用"});
    EXPECT_EQ(realtime->framesOfType("group_update").size(), 1);

    // A plain member's tap does nothing, not even the picker.
    GroupInfoPageState member(groups);
    member.setAvatarTools(picker, &uploader);
    member.start({{"id", conv}, {"ownerId", id(bob)}}, id(me));
    member.changeAvatarFromPicker();
    // The three calls are the owner's taps: cancelled, uploaded and without a service. A fourth
    // title would mean the plain member had reached the picker.
    EXPECT_EQ(titles.size(), 3);
}

// The grid's first five members with their marks and shown names: the
// owner's star wins over the admin list.
TEST(GroupInfoRowsTest, ThePreviewHoldsFiveMembersWithTheirMarks) {
    const auto groups = std::make_shared<test::FakeGroupChannel>();
    QVariantList members;
    members << QVariantMap{{"userId", "o"}, {"displayName", "群主"}}
            << QVariantMap{{"userId", "a"}, {"displayName", "管理"}, {"myNickname", "小管"}}
            << QVariantMap{{"userId", "m"}, {"displayName", "成员"}, {"myNickname", ""}};
    // Ten more members with nothing but an id bring the list to 13, well past the five the preview
    // holds.
    for (int i = 0; i < 10; ++i) members << QVariantMap{{"userId", QString::number(i)}};
    GroupInfoPageState page(groups);
    // The cached members fill the page within start(), so the preview can be read at once without
    // a server reply. "o" is both owner and in adminIds, which sets up the clash of marks.
    page.start({{"id", "g"}, {"ownerId", "o"}, {"adminIds", QStringList{"o", "a"}}, {"_cached_members", members}}, "m");
    const QVariantList preview = page.previewMembers();
    ASSERT_EQ(preview.size(), 5);
    const struct {
        const char* id;
        bool owner;
        bool admin;
        const char* name;
    } rows[] = {{"o", true, false, "群主"}, {"a", false, true, "小管"}, {"m", false, false, "成员"}};
    // Compares the three members whose marks and names differ. The remaining two preview places go
    // to "0" and "1" and are covered by the size check.
    for (int i = 0; i < 3; ++i) {
        const QVariantMap m = preview[i].toMap();
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(m.value("userId"), rows[i].id);
        EXPECT_EQ(m.value("ownerMark").toBool(), rows[i].owner);
        EXPECT_EQ(m.value("adminMark").toBool(), rows[i].admin);
        // A nickname wins over the display name, so "a" shows 小管. An empty nickname counts as
        // none, so "m" falls back to 成员.
        EXPECT_EQ(m.value("shownName"), rows[i].name);
    }
    // The preview is a cut of the list and must not shorten the list itself.
    EXPECT_EQ(page.members().size(), 13);
}

// The id row's text, and the search and gallery requests of the group.
TEST(GroupInfoRowsTest, TheIdIsCutAfterTwelveAndTheSearchRowsNeedAnId) {
    const auto groups = std::make_shared<test::FakeGroupChannel>();
    // Twelve characters is the limit that still fits: the 12-letter id stays whole, while the
    // 20-letter one becomes its first twelve letters and three dots. An empty id stays empty,
    // without dots.
    const struct {
        const char* id;
        const char* shown;
    } ids[] = {{"", ""}, {"abcdefghijkl", "abcdefghijkl"}, {"abcdefghijklmnopqrst", "abcdefghijkl..."}};
    for (const auto& c : ids) {
        GroupInfoPageState page(groups);
        page.start({{"id", c.id}}, "me");
        EXPECT_EQ(page.shortGroupId(), c.shown) << c.id;
        EXPECT_EQ(page.groupId(), c.id);
    }

    GroupInfoPageState page(groups);
    QList<QVariantMap> searches, galleries;
    QObject::connect(&page, &GroupInfoPageState::messageSearchRequested, &page,
                     [&](const QVariantMap& a) { searches.append(a); });
    QObject::connect(&page, &GroupInfoPageState::mediaGalleryRequested, &page,
                     [&](const QVariantMap& a) { galleries.append(a); });
    // A page started from an empty map has no group id, so both requests must be dropped instead
    // of being emitted with an empty conversation.
    page.start({}, "me");
    page.openMessageSearch();
    page.openMediaGallery();
    EXPECT_TRUE(searches.isEmpty());
    EXPECT_TRUE(galleries.isEmpty());

    // Reports into the same galleries list, which the page without an id left empty, so the single
    // entry below must come from this page.
    GroupInfoPageState withId(groups);
    QObject::connect(&withId, &GroupInfoPageState::mediaGalleryRequested, &withId,
                     [&](const QVariantMap& a) { galleries.append(a); });
    withId.start({{"id", "g9"}, {"groupName", "相册群"}}, "me");
    withId.openMediaGallery();
    ASSERT_EQ(galleries.size(), 1);
    EXPECT_EQ(galleries[0].value("conversationId"), "g9");
    EXPECT_EQ(galleries[0].value("title"), "图片与视频");
    // The request carries the conversation map too, not just its id, so the receiver can read the
    // group's name from it.
    EXPECT_EQ(galleries[0].value("conversation").toMap().value("groupName"), "相册群");
}

}  // namespace
}  // namespace qv

#include "group_invite_sheet_test.moc"
