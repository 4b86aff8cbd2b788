// The roads to a person in the built client: every avatar, member row,
// author, commenter and details row opens that person's profile, a request
// started from a group member names the group, and a friend's profile and
// the contacts' actions ring the friend.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "app_fixture.h"
#include "group_hub.h"
#include "moment_store.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// The base fixture holds the demo server, the home directories and the client pointers one and
// two; each test logs in the clients it needs once its server data is in place. The helpers work
// on whichever client they are given.
class AppProfileRoadsTest : public test::AppTwoClientsTest {
protected:
    // A failed ASSERT returns from this helper only, not from the test that called it, which is
    // why the tests check HasFailure() after steps whose failure must stop them.
    static void click(Client& c, const QString& target) {
        ASSERT_EQ(c.ask(QStringLiteral("click ") + target), QStringLiteral("clicked")) << target.toStdString();
    }
    // The profile on top shows the person, and its back control closes it.
    static void expectProfileOf(Client& c, const QString& name) {
        ASSERT_TRUE(c.waitFor(QStringLiteral("userProfilePage")));
        // The name is awaited, as it may be filled in after the page appears; the fixed title is
        // then read once.
        EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop profileName text"), QStringLiteral("value ") + name))
            << c.value(QStringLiteral("prop profileName text")).toStdString();
        EXPECT_EQ(c.value(QStringLiteral("prop profilePageTitle text")), QStringLiteral("用户信息"));
    }
    static void closeProfile(Client& c) {
        // A click during a page transition can land beside the moving button, so the transition is
        // left to finish first.
        settled(c);
        click(c, QStringLiteral("profileBackButton"));
        // expectProfileOf looks for the same object name, so a closing page that lingered could
        // pass for the next profile. Waiting for it to go keeps consecutive checks apart.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("find userProfilePage"), QStringLiteral("missing")));
    }
    // Takes the expected name from the server's own account data, so no test repeats a demo name.
    // The id must belong to an account, as the result is dereferenced at once.
    QString nameOf(qint64 user) { return server.http.accounts().userById(user)->displayName; }
    // Index 0 is the newest message. Its id is part of the row's object name, so the name holds
    // for that message only: call this again after each new one.
    QString newestRow(Client& c) {
        return QStringLiteral("chatMessage_") + test::message(c, 0, QStringLiteral("messageId"));
    }
};

// In a one-to-one chat: the peer's avatar, the own avatar (the own profile,
// with no actions), the title and the details' peer card all lead to the
// profile.
TEST_F(AppProfileRoadsTest, AOneToOneChatsAvatarsTitleAndDetailsOpenTheProfile) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, d12);
    ASSERT_TRUE(test::newestIs(a, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));

    // The part after the slash picks an item inside that row, as other rows can hold an avatar of
    // the same name.
    click(a, newestRow(a) + QStringLiteral("/peerAvatar"));
    expectProfileOf(a, nameOf(server.demo2));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop profileMessageRow visible"), QStringLiteral("value true")));
    closeProfile(a);

    test::send(a, QStringLiteral("我也去"));
    ASSERT_TRUE(test::newestIs(a, QStringLiteral("我也去"), QStringLiteral("true")));
    // The row is looked up by message id, so the server's acknowledgement is awaited before
    // newestRow reads it.
    ASSERT_TRUE(test::newestAcknowledged(a));
    click(a, newestRow(a) + QStringLiteral("/ownAvatar"));
    expectProfileOf(a, nameOf(server.demo1));
    // With the loading item gone, a row missing below is one the page does not offer, not one
    // still to come.
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find userProfileLoading"), QStringLiteral("missing")));
    for (const char* row : {"profileFriendCard", "profileAddFriendRow", "profileMessageRow", "profileCallRow"}) {
        EXPECT_EQ(a.ask(QStringLiteral("find %1").arg(QLatin1String(row))), QStringLiteral("missing")) << row;
    }
    closeProfile(a);

    click(a, QStringLiteral("chatTitle"));
    expectProfileOf(a, nameOf(server.demo2));
    closeProfile(a);

    click(a, QStringLiteral("chatDetailsButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("conversationDetailsPage")));
    settled(a);
    click(a, QStringLiteral("detailsPeerCard"));
    expectProfileOf(a, nameOf(server.demo2));
    closeProfile(a);
    // The profile was opened on top of the details page, so closing it leads back there and not to
    // the chat.
    EXPECT_EQ(a.ask(QStringLiteral("find conversationDetailsPage")), QStringLiteral("found"));
}

// In the group: a member who is no friend, reached from the avatar, gets a
// friend request that names the group; the members page's row opens the
// member's profile, reached through the group too.
TEST_F(AppProfileRoadsTest, AGroupMembersAvatarTileAndRowOpenTheProfileAndTheRequestNamesTheGroup) {
    // demo1 owns the group, so its members may always be asked.
    server::GroupHub groups(server.http.accounts(), server.realtime);
    const QString group = groups.createGroup(QStringLiteral("徒步群"), {server.demo1, server.demo2, server.demo3});
    server.realtime.appendMessage(group, server.demo2, QStringLiteral("周六几点出发？"));
    // Ended before demo1 logs in, so the client loads demo3 as a stranger and the profile offers
    // the add-friend row checked below.
    ASSERT_TRUE(server.http.friends().unfriend(server.demo1, server.demo3));
    one = test::logIn(QDir(home1.path()).canonicalPath(), QStringLiteral("demo1"), 4);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, group);
    ASSERT_FALSE(HasFailure());
    const QVariantMap said = server.say(group, server.demo3, QStringLiteral("大家好"));
    // The group's earlier message is from demo2. Until the id of demo3's message shows at index 0,
    // newestRow could give demo2's row and the wrong profile would open.
    ASSERT_TRUE(test::waitUntil([&] { return test::message(a, 0, "messageId") == said.value("id").toString(); }));

    click(a, newestRow(a) + QStringLiteral("/peerAvatar"));
    expectProfileOf(a, nameOf(server.demo3));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop profileAddFriendRow visible"), QStringLiteral("value true")));
    settled(a);
    click(a, QStringLiteral("profileAddFriendRow"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("friendRequestSendButton")));
    click(a, QStringLiteral("friendRequestSendButton"));
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("好友请求已发送")));
    const auto requests = server.http.control().receivedFor(QStringLiteral("/appserver/api/friend/request"));
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(requests.first().body).object();
    // toString() gives an empty string for a JSON number, so these two checks also require that
    // the ids travel as strings.
    EXPECT_EQ(body.value("toUserId").toString(), QString::number(server.demo3));
    EXPECT_EQ(body.value("fromGroupId").toString(), group);
    closeProfile(a);

    click(a, QStringLiteral("chatDetailsButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("viewAllMembers")));
    settled(a);
    // The group's page: a member's tile in the strip, then the whole list.
    const QString tile = QStringLiteral("memberTile_") + QString::number(server.demo3);
    // Waits for full opacity, as the probe refuses to click an item it counts as hidden.
    ASSERT_TRUE(
        a.waitForAnswer(QStringLiteral("prop ") + tile + QStringLiteral(" opacity"), QStringLiteral("value 1")));
    click(a, tile);
    expectProfileOf(a, nameOf(server.demo3));
    // The way through the strip must carry the group id as well, or a request started from this
    // page could not name the group.
    EXPECT_EQ(a.value(QStringLiteral("prop userProfilePage fromGroupId")), group);
    closeProfile(a);
    ASSERT_TRUE(a.waitFor(QStringLiteral("viewAllMembers")));
    settled(a);
    click(a, QStringLiteral("viewAllMembers"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("groupMembersPage")));
    settled(a);
    const QString row = QStringLiteral("memberRow_") + QString::number(server.demo3);
    ASSERT_TRUE(a.waitFor(row));
    click(a, row);
    expectProfileOf(a, nameOf(server.demo3));
    EXPECT_EQ(a.value(QStringLiteral("prop userProfilePage fromGroupId")), group);
    closeProfile(a);
    EXPECT_EQ(a.ask(QStringLiteral("find groupMembersPage")), QStringLiteral("found"));
}

// In the moments feed: a post's author and a commenter's name open their
// profiles (the author's moments are then one row away).
TEST_F(AppProfileRoadsTest, AMomentsAuthorAndCommenterOpenTheirProfiles) {
    // Post and comment come from different people, demo2 and demo3, so a click that opened the
    // wrong one's profile shows up in the name.
    const qint64 post = server.http.moments().publish(server.demo2, QStringLiteral("海边的日落"),
                                                      QStringLiteral("PUBLIC"), {}, std::nullopt);
    server.http.moments().addComment(server.demo3, post, QStringLiteral("真美"), std::nullopt);
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    click(a, QStringLiteral("railTab2"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("discoverMomentsCard")));
    click(a, QStringLiteral("discoverMomentsCard"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("momentsFeedPage")));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 1"), 15000));
    // A click needs its target inside the window and unclipped, so the list is scrolled before the
    // comment's author is clicked.
    ASSERT_TRUE(a.ask(QStringLiteral("scroll momentsFeedList 400")).startsWith(QStringLiteral("scrolled")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return a.value(QStringLiteral("row momentsFeedList 0 moment")).contains(QStringLiteral("真美")); }));

    ASSERT_EQ(a.ask(QStringLiteral("clickrow momentsFeedList 0 left momentCommentAuthor")), QStringLiteral("clicked"));
    expectProfileOf(a, nameOf(server.demo3));
    closeProfile(a);

    ASSERT_EQ(a.ask(QStringLiteral("clickrow momentsFeedList 0 left momentAvatar")), QStringLiteral("clicked"));
    expectProfileOf(a, nameOf(server.demo2));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop profileMomentsRow visible"), QStringLiteral("value true")));
    closeProfile(a);
}

// From a friend's profile "音视频通话" and from the contact's "拨打电话":
// the call-type sheet, whose "取消" starts nothing and whose actions ring
// the friend's client as the chat's call button does.
TEST_F(AppProfileRoadsTest, AFriendsProfileAndTheContactsCallActionRingTheFriend) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red", "440");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue", "660");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    // Cancels the call, then waits until the server lists no call and both call pages are gone, so
    // that the next call starts from two idle clients.
    const auto hangUp = [&] {
        // Still ringing: the caller's cancel.
        ASSERT_TRUE(a.waitFor(QStringLiteral("callCancelButton")));
        settled(a);
        click(a, QStringLiteral("callCancelButton"));
        ASSERT_TRUE(test::waitUntil([&] { return server.calls->calls().isEmpty(); }));
        for (Client* c : {&a, &b}) {
            ASSERT_TRUE(c->waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing"), 15000));
        }
    };
    // The caller's status text is the same for voice and video; only the text on demo2's side,
    // ringText, tells which kind of call was started.
    const auto expectRinging = [&](const QString& ringText) {
        ASSERT_TRUE(a.waitFor(QStringLiteral("callPage")));
        EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop callStatusText text"), QStringLiteral("value 正在呼叫...")));
        EXPECT_EQ(a.value(QStringLiteral("prop callPeerName text")), nameOf(server.demo2));
        ASSERT_TRUE(b.waitFor(QStringLiteral("callPage")));
        EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop callStatusText text"), QStringLiteral("value ") + ringText));
    };

    click(a, QStringLiteral("railTab1"));
    const QString row = QStringLiteral("contactRow_") + QString::number(server.demo2);
    ASSERT_TRUE(a.waitFor(row));
    click(a, row);
    expectProfileOf(a, nameOf(server.demo2));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop profileCallRow visible"), QStringLiteral("value true")));
    settled(a);
    click(a, QStringLiteral("profileCallRow"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("profileCallSheetVoice")));
    EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_profile_call_sheet_1200x800.png")),
              QStringLiteral("grabbed"));
    click(a, QStringLiteral("profileCallSheetVoice"));
    expectRinging(QStringLiteral("邀请你语音通话"));
    hangUp();
    // A failed ASSERT in either lambda returns from the lambda only. Stop here, since the first
    // call may still be open.
    ASSERT_FALSE(HasFailure());

    click(a, row + QStringLiteral(" right"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("contactActionCall")));
    click(a, QStringLiteral("contactActionCall"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("contactCallSheetCancel")));
    click(a, QStringLiteral("contactCallSheetCancel"));
    // The sheet must have closed first; then the server's empty call list and the missing call
    // page show that cancelling started nothing.
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find contactCallSheetCancel"), QStringLiteral("missing")));
    EXPECT_TRUE(server.calls->calls().isEmpty());
    EXPECT_EQ(a.ask(QStringLiteral("find callPage")), QStringLiteral("missing"));

    click(a, row + QStringLiteral(" right"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("contactActionCall")));
    click(a, QStringLiteral("contactActionCall"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("contactCallSheetVideo")));
    click(a, QStringLiteral("contactCallSheetVideo"));
    // The invitation now speaks of video, which shows that the choice made in the sheet reached
    // demo2. The last hangUp lets the test end with no call in progress.
    expectRinging(QStringLiteral("邀请你视频通话"));
    hangUp();
}

}  // namespace
}  // namespace qv
