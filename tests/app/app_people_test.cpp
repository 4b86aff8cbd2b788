/*
 * Drives one or two built clients through text commands and checks each step against the client's
 * answers, the test server's records and the client's local store. The fixture supplies the homes,
 * the server and the client pointers, and each test fills the pointers it needs before using them.
 * Steps depend on the one before: a page is waited for, the navigator is left to settle where a
 * click could come too early, and only then is the next control clicked. Helpers record failures
 * without stopping, so the tests look at HasFailure() before relying on what a helper did.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// Reaching someone new through the built client: a newly registered
// account finds demo1 by username and asks to be friends, demo1 accepts on
// the requests page, and the new account writes to demo1 from the profile.
class AppPeopleTest : public test::AppTwoClientsTest {
protected:
    // Saves the picture as artefacts/name.png, so "app_channels_500x800" becomes
    // app_channels_500x800.png. Only an EXPECT guards it: a picture that can't be taken fails the
    // test but lets the remaining steps run.
    void grab(Client& c, const QString& name) {
        EXPECT_EQ(c.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/") + name + QStringLiteral(".png")),
                  QStringLiteral("grabbed"));
    }
    // Polls until the navigator's busy property reads false. Call it after a page has been found
    // and before clicking on it, because a page can already be found while it is still sliding in.
    // A timeout is recorded as a failure but does not end the calling test.
    static void settle(Client& c) {
        EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    }
    // Registers the account on the register page and signs in to it.
    std::unique_ptr<Client> registerAndLogIn(const QTemporaryDir& home, const QString& username) {
        auto c = test::openLoginPage(QDir(home.path()).canonicalPath());
        // The checks here are EXPECTs because gtest's ASSERT macros return without a value and
        // would not compile in a function that returns a client. After a failed step the later
        // ones still run, so the caller has to check HasFailure() before it goes on.
        EXPECT_EQ(c->ask(QStringLiteral("click loginRegisterLink")), QStringLiteral("clicked"));
        EXPECT_TRUE(c->waitFor(QStringLiteral("registerPage")));
        settle(*c);
        EXPECT_TRUE(qv::test::enterText(*c, QStringLiteral("registerUsernameField"), username));
        EXPECT_TRUE(qv::test::enterText(*c, QStringLiteral("registerNicknameField"), QStringLiteral("新来的")));
        // The password and its confirmation have to match, and submitLogin below must use the same
        // text again; change all three together.
        EXPECT_TRUE(qv::test::enterText(*c, QStringLiteral("registerPasswordField"), QStringLiteral("secret123")));
        EXPECT_TRUE(qv::test::enterText(*c, QStringLiteral("registerConfirmField"), QStringLiteral("secret123")));
        EXPECT_EQ(c->ask(QStringLiteral("click agreementCheck")), QStringLiteral("clicked"));
        EXPECT_EQ(c->ask(QStringLiteral("click registerButton")), QStringLiteral("clicked"));
        // Registering leads back to the login page and not to the home, which is why the account
        // signs in as a separate step. The wait for the register page to vanish has a longer
        // limit, since the server has to answer first.
        EXPECT_TRUE(test::waitUntil([&] { return c->ask(QStringLiteral("find registerPage")) == u"missing"; }, 15000));
        EXPECT_TRUE(c->waitFor(QStringLiteral("loginPage")));
        settle(*c);
        test::submitLogin(*c, username, QStringLiteral("secret123"));
        EXPECT_TRUE(c->waitFor(QStringLiteral("homeShell")));
        // The wide size brings up the layout with the rail, whose railTab controls the test
        // clicks, and matches the 1200x800 in the picture names.
        EXPECT_EQ(c->ask(QStringLiteral("resize 1200 800")), QStringLiteral("resized"));
        settle(*c);
        return c;
    }
};

TEST_F(AppPeopleTest, ANewAccountFindsDemo1AsksToBeFriendsAndWritesFromTheProfile) {
    // The roles are swapped against the usual naming: client one is the new account and client two
    // is demo1.
    one = registerAndLogIn(home1, QStringLiteral("newcomer_2"));
    ASSERT_FALSE(HasFailure());
    // The id is given out by the server at registration, so it is looked up rather than written
    // down. The lookup is dereferenced at once, so it must stay behind the HasFailure() check
    // above.
    const qint64 newcomer = server.http.accounts().findUser(QStringLiteral("newcomer_2"))->id;
    two = logIn(home2, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());

    // Add friend from the contacts tab: a one-letter search sends nothing.
    ASSERT_EQ(one->ask(QStringLiteral("click railTab1")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait addFriendButton")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click addFriendButton")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait userSearchPage")), QStringLiteral("found"));
    ASSERT_TRUE(qv::test::enterText(*one, QStringLiteral("userSearchField"), QStringLiteral("d")));
    ASSERT_EQ(one->ask(QStringLiteral("click userSearchButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*one, QStringLiteral("请输入至少2个字符")));
    // Read after the toast has shown: by then the click has been handled, so an empty record means
    // that no search was sent and not that it is still to come.
    EXPECT_TRUE(server.http.control().receivedFor(QStringLiteral("/appserver/api/user/search")).isEmpty());
    ASSERT_TRUE(qv::test::enterText(*one, QStringLiteral("userSearchField"), QStringLiteral("demo1")));
    ASSERT_EQ(one->ask(QStringLiteral("click userSearchButton")), QStringLiteral("clicked"));
    // Results arrive after the click, so the count is polled. Exactly one hit also makes sure that
    // the click on row 0 below lands on demo1.
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("prop userSearchResults count"), QStringLiteral("value 1")));
    grab(*one, QStringLiteral("app_user_search_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("clickrow userSearchResults 0")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait userInfoPage")), QStringLiteral("found"));
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("prop userInfoAddFriendRow visible"), QStringLiteral("value true")));
    grab(*one, QStringLiteral("app_user_info_stranger_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("click userInfoAddFriendRow")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait friendRequestSendButton")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click friendRequestSendButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*one, QStringLiteral("好友请求已发送")));
    const auto requests = server.http.control().receivedFor(QStringLiteral("/appserver/api/friend/request"));
    // One click must give one request. The check is fatal because first() below needs a non-empty
    // list.
    ASSERT_EQ(requests.size(), 1);
    // The whole object is compared, so a missing or an extra field fails too. The user id has to
    // travel as a string, not as a number, and the message is the text the client offers by
    // itself, since the test typed nothing before sending.
    EXPECT_EQ(QJsonDocument::fromJson(requests.first().body).object(),
              (QJsonObject{{"toUserId", QString::number(server.demo1)}, {"message", "你好，我想加你为好友"}}));
    // A sent request closes the user page, back to the search.
    EXPECT_TRUE(test::waitUntil([&] { return one->ask(QStringLiteral("find userInfoPage")) == u"missing"; }));

    // demo1 accepts on the requests page.
    ASSERT_EQ(two->ask(QStringLiteral("click railTab1")), QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait newFriendsEntry")), QStringLiteral("found"));
    ASSERT_EQ(two->ask(QStringLiteral("click newFriendsEntry")), QStringLiteral("clicked"));
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("prop pendingRequestsList count"), QStringLiteral("value 1")));
    ASSERT_EQ(two->ask(QStringLiteral("clickrow pendingRequestsList 0 left acceptRequestButton")),
              QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*two, QStringLiteral("已添加好友")));
    // Asked once without polling, because the toast awaited above already reports the acceptance.
    EXPECT_TRUE(server.http.friends().areFriends(server.demo1, newcomer));

    // demo1's side of the new friendship: the chat opened from the new
    // friend's menu is empty and says so.
    const QString newRow = QStringLiteral("contactRow_") + QString::number(newcomer);
    // Contact rows are named by user id. The row has to reach demo1's list after the acceptance,
    // hence the more generous limit of 30 seconds.
    ASSERT_TRUE(two->waitFor(newRow, 30000));
    ASSERT_EQ(two->ask(QStringLiteral("click ") + newRow + QStringLiteral(" right")), QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait contactActionMessage")), QStringLiteral("found"));
    ASSERT_EQ(two->ask(QStringLiteral("click contactActionMessage")), QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait chatPage")), QStringLiteral("found"));
    EXPECT_EQ(two->ask(QStringLiteral("wait empty_state")), QStringLiteral("found"));
    // Looked for only after the empty state has shown; asked earlier, the shimmer could still be
    // there rightly while the chat loads.
    EXPECT_EQ(two->ask(QStringLiteral("find loading_shimmer")), QStringLiteral("missing"));

    // The new friend shows in the new account's contacts; the profile's
    // "发消息" opens the chat, and what is written there reaches demo1.
    const QString row = QStringLiteral("contactRow_") + QString::number(server.demo1);
    // This client has been given no command since its request was sent, so the row has to appear
    // without a click or a reload once demo1 has accepted.
    ASSERT_EQ(one->ask(QStringLiteral("wait ") + row), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click ") + row), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait userProfilePage")), QStringLiteral("found"));
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("prop profileMessageRow visible"), QStringLiteral("value true")));
    grab(*one, QStringLiteral("app_user_profile_friend_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("click profileMessageRow")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait chatPage")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("wait composerInput")), QStringLiteral("found"));
    // The new chat holds nothing yet: it says so instead of loading on.
    ASSERT_EQ(one->ask(QStringLiteral("wait empty_state")), QStringLiteral("found"));
    EXPECT_EQ(one->ask(QStringLiteral("find loading_shimmer")), QStringLiteral("missing"));
    test::send(*one, QStringLiteral("你好，我是新来的"));
    // The message list is waited for only after sending: an empty chat shows its empty state
    // instead of a list.
    ASSERT_EQ(one->ask(QStringLiteral("wait messageList")), QStringLiteral("found"));
    grab(*one, QStringLiteral("app_chat_from_profile_1200x800"));
    const QString conversation = server::privateConversationId(server.demo1, newcomer);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QVariantList stored = server.realtime.storedMessages(conversation);
            // The emptiness check comes first because last() must not be called on an empty list,
            // which is what the server holds until the message arrives.
            return !stored.isEmpty() && stored.last().toMap().value("content").toString() == u"你好，我是新来的";
        },
        15000));
}

// The channels page on a narrow window: the followed official account
// with its unread count; its chat opens over the page, and back from it the
// page reads the list again, so the count the chat cleared is gone.
TEST_F(AppPeopleTest, TheChannelsPageListsTheFollowedChannelAndReloadsBackFromItsChat) {
    // The account and its channel are seeded before the login, so that they are part of what the
    // client loads when it starts.
    const qint64 official = server.http.accounts().seedOfficialAccount();
    server.realtime.seedOfficialChannels(official, {server.demo1});
    const QString channel = server::privateConversationId(official, server.demo1);
    // Calls the free function to pass the number of conversations to wait for: the usual three and
    // the channel make 4.
    one = test::logIn(QDir(home1.path()).canonicalPath(), QStringLiteral("demo1"), 4);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    // Below the wide layout the tabs sit in a bottom bar, so this test clicks bottomTab1 where the
    // others click railTab1.
    ASSERT_EQ(a.ask(QStringLiteral("resize 500 800")), QStringLiteral("resized"));
    ASSERT_EQ(a.ask(QStringLiteral("wait mobileHomeLayout")), QStringLiteral("found"));
    ASSERT_EQ(a.ask(QStringLiteral("click bottomTab1")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait channelsEntry")), QStringLiteral("found"));
    ASSERT_EQ(a.ask(QStringLiteral("click channelsEntry")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait channelsPage")), QStringLiteral("found"));
    settle(a);
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop channelsList count"), QStringLiteral("value 1")));
    const QString row = QStringLiteral("channelRow_") + channel;
    // The part before the slash names the row and the part after it an item inside that row, so
    // the lookup stays with this channel.
    EXPECT_EQ(a.value(QStringLiteral("prop ") + row + QStringLiteral("/channelName text")),
              QStringLiteral("Quorvane 官方"));
    // The seeding leaves two unread messages. This is read before the chat is opened, as opening
    // it clears the count.
    EXPECT_EQ(a.value(QStringLiteral("prop ") + row + QStringLiteral("/channelBadgeText text")), QStringLiteral("2"));
    EXPECT_EQ(a.value(QStringLiteral("prop ") + row + QStringLiteral("/channelVerified visible")),
              QStringLiteral("true"));
    grab(a, QStringLiteral("app_channels_500x800"));

    ASSERT_EQ(a.ask(QStringLiteral("clickrow channelsList 0")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait chatPage")), QStringLiteral("found"));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop chatTitle text"), QStringLiteral("value Quorvane 官方")));
    ASSERT_EQ(a.ask(QStringLiteral("wait messageList")), QStringLiteral("found"));
    EXPECT_TRUE(test::newestIs(a, QStringLiteral("在通讯录的「频道」里随时找到我们"), QStringLiteral("false")));
    // Wait for the stored count to reach 0 before going back. Leaving sooner could let the page
    // read the list while it still says 2, and the badge would stay.
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::storedValue(QDir(home1.path()).canonicalPath(), channel, "unread_count") == u"0"; }));
    settle(a);
    ASSERT_EQ(a.ask(QStringLiteral("click chatBackButton")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait channelsPage")), QStringLiteral("found"));
    // Only drawn items are found: the badge is gone once the list is read again.
    EXPECT_TRUE(test::waitUntil(
        [&] { return a.ask(QStringLiteral("find ") + row + QStringLiteral("/channelBadge")) == u"missing"; }));
    // Shows that the badge went because the count was cleared: had the whole row vanished, the
    // check above would pass as well.
    EXPECT_EQ(a.ask(QStringLiteral("find ") + row), QStringLiteral("found"));
}

// A friend's card shared from the friend settings into another chat, and
// the card's page opened from its bubble there: demo2 is demo1's friend,
// so the page offers "发送消息", which opens the chat with demo2.
TEST_F(AppPeopleTest, AFriendsCardIsSharedIntoAChatAndItsPageOpensTheFriendsChat) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    const QString d13 = server::privateConversationId(server.demo1, server.demo3);
    ASSERT_EQ(a.ask(QStringLiteral("click railTab1")), QStringLiteral("clicked"));
    const QString contact = QStringLiteral("contactRow_") + QString::number(server.demo2);
    ASSERT_EQ(a.ask(QStringLiteral("wait ") + contact), QStringLiteral("found"));
    ASSERT_EQ(a.ask(QStringLiteral("click ") + contact), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait profileMoreRow")), QStringLiteral("found"));
    ASSERT_EQ(a.ask(QStringLiteral("click profileMoreRow")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait shareCardRow")), QStringLiteral("found"));
    settle(a);
    ASSERT_EQ(a.ask(QStringLiteral("click shareCardRow")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait shareCardTarget_") + d13), QStringLiteral("found"));
    settle(a);
    ASSERT_EQ(a.ask(QStringLiteral("click shareCardTarget_") + d13), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("已分享「演示用户二」的名片")));
    // Declared outside the lambda because the checks below need the message that ended the wait,
    // both its content and its id.
    QVariantMap sent;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QVariantList stored = server.realtime.storedMessages(d13);
            sent = stored.isEmpty() ? QVariantMap() : stored.last().toMap();
            // Waiting for any message would not do, as the chat may already hold older ones; the
            // wait ends when the newest has the type expected of the card. An empty map gives 0
            // here, so an empty chat keeps waiting.
            return sent.value("contentType").toInt() == 13;
        },
        15000));
    const QJsonObject card = QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).object();
    EXPECT_EQ(card.value("userId").toString(), QString::number(server.demo2));
    EXPECT_EQ(card.value("username").toString(), QStringLiteral("demo2"));
    // The default of true makes a missing or non-boolean isGroup fail the check; with the usual
    // default of false it would pass unnoticed.
    EXPECT_EQ(card.value("isGroup").toBool(true), false);

    // The card's bubble in the chat with demo3 opens the card's page.
    ASSERT_EQ(a.ask(QStringLiteral("click railTab0")), QStringLiteral("clicked"));
    test::openChat(a, d13);
    // Row 0 has to be the card itself before it is clicked. Matching the id the server stored
    // keeps the click from landing on an older message while the list is still loading.
    ASSERT_TRUE(
        test::waitUntil([&] { return test::message(a, 0, "messageId") == sent.value("id").toString(); }, 15000));
    ASSERT_EQ(a.ask(QStringLiteral("clickrow messageList 0")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait cardProfilePage")), QStringLiteral("found"));
    ASSERT_EQ(a.ask(QStringLiteral("wait cardMessageButton")), QStringLiteral("found"));
    // The id shown on the page is the username, not the numeric user id that the card carries
    // beside it.
    EXPECT_EQ(a.value(QStringLiteral("prop cardShownId text")), QStringLiteral("demo2"));
    EXPECT_EQ(a.value(QStringLiteral("prop cardName text")), QStringLiteral("演示用户二"));
    grab(a, QStringLiteral("app_card_profile_friend_1200x800"));
    settle(a);
    ASSERT_EQ(a.ask(QStringLiteral("click cardMessageButton")), QStringLiteral("clicked"));
    // The chat opened before this was demo3's, so the title is polled until it names demo2;
    // finding a chat page alone would not prove the switch.
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop chatTitle text"), QStringLiteral("value 演示用户二"), 15000));
}

}  // namespace
}  // namespace qv
