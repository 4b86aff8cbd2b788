/*
 * Tests the pages that show, find or manage another person, through their state objects and the
 * fixture's server. A state is built, usually given its subject with start, awaited until its
 * replies are in, and asked what it shows: a name, an ID, an action, the arguments for opening a
 * chat. Those values are pieced together from the map passed in, local rows and the server's
 * answers, and the tests fix which source wins. Actions such as a friend request, a block or a
 * remark are then run and checked by request body, stored state and toasts.
 */
#include <QSignalSpy>

#include "features/contacts/card_profile_state.h"
#include "features/contacts/contacts_fixture.h"
#include "features/contacts/friend_settings_page_state.h"
#include "features/contacts/scanned_code_state.h"
#include "features/contacts/user_info_page_state.h"
#include "features/contacts/user_profile_state.h"
#include "features/contacts/user_search_page_state.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// The profile, add-friend and friend-settings pages against the local
// server, as the signed-in "me" with two other accounts.
class PeoplePagesTest : public test::ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        bob = makeAccount(QStringLiteral("bob"));
        news = makeAccount(QStringLiteral("news"));
        server::AccountStore::ProfileChange change;
        change.displayName = QStringLiteral("Bob B");
        change.gender = 1;
        server->server().accounts().updateProfile(bob.userId, change);
        server::AccountStore::ProfileChange official;
        // This exact bio is how the tests mark news as an official account: a profile opened by
        // its id then reports isOfficial and opens a chat of type 2. Only the bio is set, so the
        // name shown stays news.
        official.bio = QStringLiteral("本平台官方公众号");
        server->server().accounts().updateProfile(news.userId, official);
        signInMe();
    }
    // The local one-to-one conversation with the account, as sync makes it.
    void storeConversationWith(const test::WsAccount& peer, const QString& remark = {}) {
        // The stored name differs from the names the server knows, so it would be noticed if a
        // page showed it. Updates take column names such as peer_remark, while the merged map uses
        // keys such as peerUserId. Without a remark the second write is skipped.
        QVariantMap row{{"id", server::privateConversationId(me.userId, peer.userId)},
                        {"type", 0},
                        {"peerUserId", id(peer)},
                        {"peerUserName", "stored name"},
                        {"lastMessageTime", 10}};
        runTask(db().conversations().mergeConversationList({row}));
        if (!remark.isEmpty()) {
            runTask(db().conversations().updateConversation(row.value("id").toString(), {{"peer_remark", remark}}));
        }
    }
    // Joins the text and the kind of a toast, as in 备注已更新|success. Comparing the whole list then
    // also shows the order and that no further toast was raised.
    static QStringList toastTexts(const QSignalSpy& spy) {
        QStringList out;
        for (const auto& call : spy) out << call.at(0).toString() + "|" + call.at(1).toString();
        return out;
    }

    test::WsAccount bob;
    test::WsAccount news;
};

// What the profile opened by id offers for each kind of user.
TEST_F(PeoplePagesTest, TheProfileByIdShowsEachStateWithItsAction) {
    befriend(me, news);
    const QString meBob = server::privateConversationId(me.userId, bob.userId);
    struct Case {
        const char* what;
        std::function<QString()> userId;
        bool friendFirst;
        QString action;
        QString shownName;
        QString shownId;
        bool official;
    };
    const std::vector<Case> cases{
        {"stranger", [&] { return id(bob); }, false, "add", "Bob B", "bob", false},
        {"friend", [&] { return id(bob); }, true, "message", "Bob B", "bob", false},
        {"official friend", [&] { return id(news); }, false, "message", "news", "news", true},
        {"self", [&] { return id(me); }, false, "none", "me", "me", false},
        {"unknown user", [] { return QStringLiteral("987654"); }, false, "add", "未知用户", "987654", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.friendFirst) befriend(me, bob);
        UserProfileState state(nullptr, nullptr, id(me));
        // The empty map leaves only the id to work from, so the page has to load before it can
        // tell the relation. The last argument is the group id that a friend request would carry;
        // none is given here.
        state.start({}, c.userId(), {});
        ASSERT_TRUE(waitUntil([&] { return !state.loading(); }));
        EXPECT_EQ(state.actionArea(), c.action);
        EXPECT_EQ(state.shownName(), c.shownName);
        EXPECT_EQ(state.shownId(), c.shownId);
        EXPECT_EQ(state.isOfficial(), c.official);
        if (c.friendFirst) {
            EXPECT_EQ(state.gender(), 1);
            const QVariantMap args = state.chatArgs();
            EXPECT_EQ(args.value("id").toString(), meBob);
            EXPECT_EQ(args.value("peerUserId").toString(), id(bob));
            EXPECT_EQ(args.value("name").toString(), QStringLiteral("Bob B"));
            EXPECT_EQ(args.value("type").toInt(), 0);
            // Undone at once, because the cases share one server and the next ones must not find
            // bob as a friend.
            friends().unfriend(me.userId, bob.userId);
        }
        if (c.official) {
            EXPECT_EQ(state.chatArgs().value("type").toInt(), 2);
        }
    }
    // The unknown user's profile was asked twice (one retry), never more.
    EXPECT_EQ(requestsTo("/api/user/987654"), 2);
}

// A business card's page: who is behind the card decides the action; the
// ID is the card's username, else the friend list's, else the server
// profile's, else the card's user id.
TEST_F(PeoplePagesTest, ACardShowsItsPersonByTheFriendListAndFindsTheIdItLacks) {
    const test::WsAccount dora = makeAccount(QStringLiteral("dora"));
    const QString meBob = server::privateConversationId(me.userId, bob.userId);
    struct Case {
        const char* what;
        QVariantMap card;
        bool befriendBob;
        QString action;
        QString shownId;
        QString name;
        QString chatId;
        int chatType;
    };
    // A friend's card opens the private conversation; for the others the chat id is the card's
    // user id. The card for dora with only a userId shows dora as ID, which the server profile
    // supplies, while its name stays 未知. The official account offers message without a friendship
    // and gets chat type 2. A card without a user has empty ids and still offers add, so
    // sendRequest has to stop on the missing id, as checked below.
    const std::vector<Case> cases{
        {"own card", {{"userId", id(me)}, {"name", "我"}}, false, "self", id(me), "我", id(me), 0},
        {"friend without username",
         {{"userId", id(bob)}, {"name", "Bob B"}},
         true,
         "message",
         "bob",
         "Bob B",
         meBob,
         0},
        {"stranger's card username",
         {{"userId", id(dora)}, {"name", "Dora"}, {"username", "dora_card"}},
         false,
         "add",
         "dora_card",
         "Dora",
         id(dora),
         0},
        {"stranger without username or name", {{"userId", id(dora)}}, false, "add", "dora", "未知", id(dora), 0},
        {"official account, no friend",
         {{"userId", id(news)}, {"name", "News"}, {"username", "quorvane_official"}},
         false,
         "message",
         "quorvane_official",
         "News",
         id(news),
         2},
        {"card without user", {{"name", "空名片"}}, false, "add", "", "空名片", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.befriendBob) befriend(me, bob);
        CardProfileState state(nullptr, nullptr, id(me));
        state.start(c.card, QStringLiteral("m-1"));
        ASSERT_TRUE(waitUntil([&] { return !state.loading(); }));
        EXPECT_EQ(state.actionArea(), c.action);
        EXPECT_EQ(state.shownId(), c.shownId);
        EXPECT_EQ(state.name(), c.name);
        EXPECT_EQ(state.chatArgs().value("id").toString(), c.chatId);
        EXPECT_EQ(state.chatArgs().value("type").toInt(), c.chatType);
        if (c.befriendBob) friends().unfriend(me.userId, bob.userId);
    }
    // A username on the card or in the friend list spares the profile request.
    EXPECT_EQ(requestsTo("/api/user/" + id(bob)), 0);

    // A request from a chat's card names the card message; the history
    // viewer's card names none; a card without user sends nothing.
    const int before = requestsTo("/api/friend/request");
    CardProfileState fromChat(nullptr, nullptr, id(me));
    fromChat.start({{"userId", id(dora)}, {"username", "dora"}}, QStringLiteral("m-9"));
    ASSERT_TRUE(waitUntil([&] { return !fromChat.loading(); }));
    QSignalSpy toasts(&fromChat, &CardProfileState::toastRequested);
    runTask(fromChat.sendRequest(QStringLiteral("看到你的名片")));
    EXPECT_EQ(lastBody("/api/friend/request"),
              (QJsonObject{{"toUserId", id(dora)}, {"message", "看到你的名片"}, {"sourceCardMessageId", "m-9"}}));
    EXPECT_EQ(toastTexts(toasts), QStringList{"好友请求已发送|success"});
    CardProfileState fromHistory(nullptr, nullptr, id(me));
    fromHistory.start({{"userId", id(bob)}, {"username", "bob"}}, QString());
    ASSERT_TRUE(waitUntil([&] { return !fromHistory.loading(); }));
    runTask(fromHistory.sendRequest(QStringLiteral("hi")));
    // The whole object is compared, so an empty card message id must leave the key out and not
    // send it as empty text.
    EXPECT_EQ(lastBody("/api/friend/request"), (QJsonObject{{"toUserId", id(bob)}, {"message", "hi"}}));
    CardProfileState nobody(nullptr, nullptr, id(me));
    nobody.start({{"name", "空名片"}}, QStringLiteral("m-2"));
    ASSERT_TRUE(waitUntil([&] { return !nobody.loading(); }));
    runTask(nobody.sendRequest(QStringLiteral("hi")));
    EXPECT_EQ(requestsTo("/api/friend/request"), before + 2);
}

// A contact's map shows at once as a friend; the server's profile and the
// local remark come over it; with no conversation known the chat opens on
// the peer's id.
TEST_F(PeoplePagesTest, AContactShowsAtOnceThenMergesTheServerProfileAndTheRemark) {
    befriend(me, bob);
    storeConversationWith(bob, QStringLiteral("老鲍"));
    UserProfileState state(nullptr, nullptr, id(me));
    state.start({{"id", id(bob)}, {"name", "cached"}, {"displayName", "cached"}}, {}, {});
    // Checked before any wait: a contact map is enough for the page to be ready, and it counts as
    // a friend before the server has said so.
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.isFriend());
    EXPECT_EQ(state.actionArea(), QStringLiteral("message"));
    EXPECT_EQ(state.shownName(), QStringLiteral("cached"));
    // loading is already false here and cannot tell when the merge is done, so the wait is on the
    // remark. The shown name then follows the remark, while name holds the server's Bob B in place
    // of cached.
    ASSERT_TRUE(waitUntil([&] { return state.remark() == QStringLiteral("老鲍"); }));
    EXPECT_EQ(state.shownName(), QStringLiteral("老鲍"));
    EXPECT_EQ(state.name(), QStringLiteral("Bob B"));  // shown under "昵称: "
    // The local conversation is the chat's.
    EXPECT_EQ(state.chatArgs().value("id").toString(), server::privateConversationId(me.userId, bob.userId));
    EXPECT_EQ(requestsTo("/api/friend/check/" + id(bob)), 0);

    // Without a local conversation the server's friend check names it; the
    // peer's id stands in only when nobody knows one.
    befriend(me, news);
    UserProfileState other(nullptr, nullptr, id(me));
    other.start({{"id", id(news)}, {"displayName", "news"}}, {}, {});
    const QString meNews = server::privateConversationId(me.userId, news.userId);
    ASSERT_TRUE(waitUntil([&] { return other.chatArgs().value("id").toString() == meNews; }));
    const test::WsAccount dora = makeAccount(QStringLiteral("dora"));
    UserProfileState unknown(nullptr, nullptr, id(me));
    unknown.start({{"id", id(dora)}}, {}, {});
    // The peer's id is also what chatArgs gives while no conversation is known, so reading it
    // early would prove nothing. The two waits make sure the friend check has been asked for and
    // the profile merged before the id is read.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/friend/check/" + id(dora)) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return unknown.profile().contains("username"); }));
    EXPECT_EQ(unknown.chatArgs().value("id").toString(), id(dora));
}

// A request from either profile page: the body the server got, the toast,
// and the info page closing only on success.
TEST_F(PeoplePagesTest, FriendRequestsFromTheProfilePagesSendTheirFieldsAndTellTheOutcome) {
    UserProfileState profile(nullptr, nullptr, id(me));
    QSignalSpy profileToasts(&profile, &UserProfileState::toastRequested);
    profile.start({}, id(bob), QStringLiteral("group_7"));
    ASSERT_TRUE(waitUntil([&] { return !profile.loading(); }));
    runTask(profile.sendRequest(QStringLiteral("你好")));
    EXPECT_EQ(lastBody("/api/friend/request"),
              (QJsonObject{{"toUserId", id(bob)}, {"message", "你好"}, {"fromGroupId", "group_7"}}));
    EXPECT_FALSE(profile.sending());
    EXPECT_EQ(toastTexts(profileToasts), QStringList{"好友请求已发送|success"});

    befriend(me, news);
    UserInfoPageState info(nullptr, nullptr, id(me));
    QSignalSpy infoToasts(&info, &UserInfoPageState::toastRequested);
    QSignalSpy closes(&info, &UserInfoPageState::closeRequested);
    info.start(QVariantMap{{"id", id(news)}, {"username", "news"}, {"bio", "本平台官方公众号"}});
    ASSERT_TRUE(waitUntil([&] { return !info.loading(); }));
    EXPECT_EQ(info.actionArea(), QStringLiteral("message"));
    // The page offers message here, and sendRequest is called anyway to reach the server's
    // refusal. The refusal text is shown as an error toast and the page stays open; the stranger
    // at the end shows the other way, where success asks to close.
    runTask(info.sendRequest(QString()));  // already friends: refused
    EXPECT_EQ(lastBody("/api/friend/request"), (QJsonObject{{"toUserId", id(news)}, {"message", ""}}));
    EXPECT_EQ(toastTexts(infoToasts), QStringList{"你们已经是好友了|error"});
    EXPECT_EQ(closes.size(), 0);

    UserInfoPageState self(nullptr, nullptr, id(me));
    self.start(QVariantMap{{"userId", id(me)}, {"username", "me"}});
    ASSERT_TRUE(waitUntil([&] { return !self.loading(); }));
    EXPECT_EQ(self.actionArea(), QStringLiteral("self"));
    // The own profile, given under userId here, is settled without asking the server for a
    // relation.
    EXPECT_EQ(requestsTo("/api/friend/check/" + id(me)), 0);

    const test::WsAccount dora = makeAccount(QStringLiteral("dora"));
    UserInfoPageState stranger(nullptr, nullptr, id(me));
    QSignalSpy strangerCloses(&stranger, &UserInfoPageState::closeRequested);
    stranger.start(QVariantMap{{"id", id(dora)}});
    ASSERT_TRUE(waitUntil([&] { return !stranger.loading(); }));
    EXPECT_EQ(stranger.actionArea(), QStringLiteral("add"));
    runTask(stranger.sendRequest(QStringLiteral("hi")));
    EXPECT_EQ(strangerCloses.size(), 1);
}

// The length is counted after trimming: b with spaces has 1 character and the tab and newline
// leave none, so neither is sent. Each try raises its own toast, three in all, and hasSearched
// stays false so the page does not look as if it had found nothing.
TEST_F(PeoplePagesTest, TheUserSearchSendsTrimmedKeywordsOfTwoOrMoreCharacters) {
    UserSearchPageState page;
    QSignalSpy toasts(&page, &UserSearchPageState::toastRequested);
    for (const QString& tooShort : {QStringLiteral(""), QStringLiteral(" b "), QStringLiteral("\t\n")}) {
        runTask(page.search(tooShort));
    }
    EXPECT_EQ(requestsTo("/api/user/search"), 0);
    EXPECT_FALSE(page.hasSearched());
    EXPECT_EQ(toasts.size(), 3);
    EXPECT_EQ(toasts.first().at(0).toString(), QStringLiteral("请输入至少2个字符"));

    toasts.clear();
    runTask(page.search(QStringLiteral("  bo ")));
    EXPECT_TRUE(urls.last().endsWith("/api/user/search?keyword=bo")) << urls.last().toStdString();
    ASSERT_EQ(page.results().size(), 1);
    const QVariantMap row = page.resultRows().first().toMap();
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("Bob B"));
    EXPECT_EQ(row.value("idLine").toString(), QStringLiteral("ID: bob"));
    EXPECT_TRUE(row.value("avatar").toString().endsWith("/seed/" + id(bob) + "/200"));
    EXPECT_EQ(toasts.size(), 0);

    // A failed search empties the list and says why.
    fault("/api/user/search", 500);
    // The list still holds the hit for bo at this point. It must be emptied, or old results would
    // stand under a new keyword.
    runTask(page.search(QStringLiteral("bob")));
    EXPECT_TRUE(page.results().isEmpty());
    EXPECT_FALSE(page.searching());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().at(0).toString().contains(QStringLiteral("服务器内部错误")));
}

// The hit rows' fallbacks: an empty display name is a name; absent keys
// are not.
TEST(UserSearchRows, FallBackOnlyForAbsentKeys) {
    struct Case {
        QVariantMap hit;
        QString name;
        QString idLine;
    };
    // An empty displayName is present and is shown as it is. A null one counts as absent, so the
    // username u2 takes its place. A hit with only an id gives 未知用户 and an empty ID line: the id 3
    // is not shown in place of the username.
    const std::vector<Case> cases{
        {{{"displayName", ""}, {"username", "u1"}, {"id", "1"}}, "", "ID: u1"},
        {{{"displayName", QVariant::fromValue(nullptr)}, {"username", "u2"}, {"id", "2"}}, "u2", "ID: u2"},
        {{{"id", "3"}}, "未知用户", "ID: "},
    };
    for (const Case& c : cases) {
        const QVariantMap row = UserSearchPageState::rowFor(c.hit);
        EXPECT_EQ(row.value("name").toString(), c.name);
        EXPECT_EQ(row.value("idLine").toString(), c.idLine);
    }
}

TEST_F(PeoplePagesTest, ARemarkIsSavedOnTheConversationOrSaysWhyNot) {
    befriend(me, bob);
    {
        // No conversation to keep it on: an error, never "备注已更新".
        FriendSettingsPageState page(nullptr, nullptr, conversations());
        QSignalSpy toasts(&page, &FriendSettingsPageState::toastRequested);
        page.start({{"userId", id(bob)}, {"name", "Bob B"}});
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/friend/check/" + id(bob)) == 1; }));
        runTask(page.saveRemark(QStringLiteral("老鲍")));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts.first().at(1).toString(), QStringLiteral("error"));
        EXPECT_EQ(page.remark(), QString());
    }
    storeConversationWith(bob);
    const QString conversation = server::privateConversationId(me.userId, bob.userId);
    FriendSettingsPageState page(nullptr, nullptr, conversations());
    QSignalSpy toasts(&page, &FriendSettingsPageState::toastRequested);
    page.start({{"userId", id(bob)}, {"name", "Bob B"}});
    // The remark is written to the conversation row, so saving before the page has found its id
    // would end as in the block above.
    ASSERT_TRUE(waitUntil([&] { return page.conversationId().has_value(); }));
    runTask(page.saveRemark(QStringLiteral("老鲍")));
    EXPECT_EQ(runTask(db().conversations().getPeerRemark(conversation)),
              std::optional<QString>(QStringLiteral("老鲍")));
    runTask(page.saveRemark(QString()));
    // Clearing gives no value, not an empty text, so readers can test for presence to choose
    // between remark and name.
    EXPECT_EQ(runTask(db().conversations().getPeerRemark(conversation)), std::nullopt);
    EXPECT_EQ(toastTexts(toasts), (QStringList{"备注已更新|success", "已清除备注|success"}));
}

TEST_F(PeoplePagesTest, BlockUnblockAndDeleteReachTheServerAndKeepTheHistory) {
    befriend(me, bob);
    storeConversationWith(bob);
    FriendSettingsPageState page;
    QSignalSpy toasts(&page, &FriendSettingsPageState::toastRequested);
    QSignalSpy leaves(&page, &FriendSettingsPageState::leaveRequested);
    page.start({{"userId", id(bob)}, {"name", "Bob B"}});
    ASSERT_TRUE(waitUntil([&] { return page.conversationId().has_value(); }));

    EXPECT_EQ(page.blockRowTitle(), QStringLiteral("拉黑好友"));
    EXPECT_EQ(page.blockRowSubtitle(), QStringLiteral("拉黑后对方无法向你发送消息"));
    // The row describes the next step, not the present state: once bob is blocked it offers 解除拉黑.
    // Title and subtitle have to change together with blocked.
    runTask(page.setBlocked(true));
    EXPECT_EQ(lastBody("/api/friend/block"), (QJsonObject{{"friendId", id(bob)}}));
    EXPECT_TRUE(page.blocked());
    EXPECT_EQ(page.blockRowTitle(), QStringLiteral("解除拉黑"));
    EXPECT_EQ(page.blockRowSubtitle(), QStringLiteral("解除后对方可重新发送消息"));
    EXPECT_TRUE(friends().hasBlocked(me.userId, bob.userId));
    runTask(page.setBlocked(false));
    EXPECT_EQ(lastBody("/api/friend/unblock"), (QJsonObject{{"friendId", id(bob)}}));
    EXPECT_FALSE(page.blocked());

    // Limited to one request. The block fails, so the page must still say not blocked, and the
    // server's message becomes the error toast, third in the list at the end.
    fault("/api/friend/block", 500, 1);
    runTask(page.setBlocked(true));
    EXPECT_FALSE(page.blocked());

    runTask(page.removeFriend());
    EXPECT_EQ(requestsTo("/api/friend/" + id(bob)), 1);
    EXPECT_FALSE(friends().areFriends(me.userId, bob.userId));
    EXPECT_EQ(localFriendIds(), QStringList());
    // The conversation with its history stays.
    EXPECT_TRUE(runTask(db().conversations().getConversationByPeer(id(bob))).has_value());
    EXPECT_EQ(leaves.size(), 1);
    // The spy is never cleared in this test, so the four entries give the order block, unblock,
    // refused block, delete.
    EXPECT_EQ(toastTexts(toasts),
              (QStringList{"已拉黑好友|success", "已解除拉黑|success", "服务器内部错误|error", "已删除好友|success"}));
}

// The switches: saved one at a time, the last choice is what the server
// keeps, and a refused save goes back to what the server last accepted.
TEST_F(PeoplePagesTest, PrivacySwitchesSaveInOrderAndARefusalGoesBack) {
    befriend(me, bob);
    // The server starts with hideMyMoments false and hideHisMoments true. Waiting for the second
    // shows that the page has loaded them; the first save then carries true for it, which is a
    // loaded value and not a default.
    friends().setRelationPrivacy(me.userId, bob.userId, false, true);
    FriendSettingsPageState page;
    QSignalSpy toasts(&page, &FriendSettingsPageState::toastRequested);
    page.start({{"userId", id(bob)}, {"name", "Bob B"}});
    ASSERT_TRUE(waitUntil([&] { return page.hideHisMoments(); }));

    // From false and true the first call gives true, true, and that save starts. The other three
    // calls come while it is under way: true, false, then false, false, then true, false. When the
    // first save ends only the last pair is sent, so the server gets two saves and one toast is
    // shown for the run. Saving the choices in parallel could let an old one arrive last.
    page.setHideMyMoments(true);
    page.setHideHisMoments(false);
    page.setHideMyMoments(false);
    page.setHideMyMoments(true);
    ASSERT_TRUE(waitUntil([&] { return page.privacyIdle(); }));
    const auto saves = server->control().receivedFor(server::LocalServer::kApiBasePath +
                                                     QStringLiteral("/api/moments/privacy/relation"));
    // The first save and then the newest choice; nothing in between overtakes.
    ASSERT_EQ(saves.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(saves.first().body).object(),
              (QJsonObject{{"targetUserId", id(bob)}, {"hideMyMoments", true}, {"hideHisMoments", true}}));
    EXPECT_EQ(friends().relationPrivacy(me.userId, bob.userId),
              (QJsonObject{{"hideMyMoments", true}, {"hideHisMoments", false}}));
    EXPECT_EQ(toastTexts(toasts), QStringList{"隐私设置已更新|success"});

    toasts.clear();
    fault("/api/moments/privacy/relation", 500, 1);
    page.setHideHisMoments(true);
    EXPECT_TRUE(page.hideHisMoments());  // shown at once
    ASSERT_TRUE(waitUntil([&] { return page.privacyIdle(); }));
    EXPECT_FALSE(page.hideHisMoments());
    EXPECT_TRUE(page.hideMyMoments());
    EXPECT_EQ(toastTexts(toasts), QStringList{"设置更新失败|error"});
}

// A scanned user invite looks the user up (its id as one path segment); a
// user the server does not know is told, and nothing opens.
TEST_F(PeoplePagesTest, AScannedUserInviteFindsTheUserOrSaysItDoesNotExist) {
    ScannedCodeState found;
    // The user id is the text between ?= and the next &, so from=qr must not end up in it.
    found.start("https://web.quorvane.example/invite?=" + id(bob) + "&from=qr");
    ASSERT_TRUE(waitUntil([&] { return !found.loading(); }));
    EXPECT_EQ(found.kind(), QStringLiteral("user"));
    EXPECT_EQ(found.user().value("userId").toString(), id(bob));
    EXPECT_EQ(found.user().value("displayName").toString(), QStringLiteral("Bob B"));

    ScannedCodeState missing;
    QSignalSpy toasts(&missing, &ScannedCodeState::toastRequested);
    // The id a/b has to be sent as a%2Fb. Unencoded, the slash would make two path segments and so
    // a different endpoint.
    missing.start(QStringLiteral("quorvane://invite?=a/b"));
    ASSERT_TRUE(waitUntil([&] { return !missing.loading(); }));
    EXPECT_TRUE(missing.user().isEmpty());
    EXPECT_TRUE(urls.last().endsWith("/api/user/a%2Fb")) << urls.last().toStdString();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().at(0).toString(), QStringLiteral("用户不存在"));

    ScannedCodeState group;
    // Kind and value are read with no wait, so they have to come from the code text alone. The
    // slash, plus and equals sign in k/+9= are kept as they are; treating the plus as a space or
    // cutting at the last equals sign would change the value.
    group.start(QStringLiteral("https://h/invitegroup?=k/+9="));
    EXPECT_EQ(group.kind(), QStringLiteral("group"));
    EXPECT_EQ(group.value(), QStringLiteral("k/+9="));
}

}  // namespace
}  // namespace qv
