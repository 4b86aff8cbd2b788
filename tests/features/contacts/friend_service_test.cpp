/*
 * Checks the friend calls from the request on the wire to the rows of the local friends table.
 * FriendService sends the requests and writes a fetched list into the table; FriendFacade hands
 * out maps with success, data and message; a few tests cover plain functions that read reply maps.
 * A fetched list is written under a check that the account is still the one that asked, and a
 * refusal leaves the table as it was. The stored token, the scripted answers and the log of
 * received requests are shared state, so several tests reset them between steps.
 */
#include "features/contacts/contacts_fixture.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_service.h"
#include "support/fake_client_identity.h"
#include "support/fake_friend_events.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// Carol has two parts: a second friend in some tests and, in others, the account whose token
// replaces mine in the middle of a fetch. The accounts are made before signInMe, so the test body
// starts as me.
class FriendServiceTest : public test::ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        bob = makeAccount(QStringLiteral("bob"));
        carol = makeAccount(QStringLiteral("carol"));
        signInMe();
    }

    // Sets an exact answer for one method and path in place of the server's own. The API base path
    // is added here, so callers pass the part that starts with /api. A script is not tied to one
    // step of a test: clear the scripts before giving the same path a second answer.
    void script(const QByteArray& method, const QString& apiPath, int status, const QByteArray& body,
                const QByteArray& contentType = "application/json") {
        server::ScriptedAnswer answer;
        answer.method = method;
        answer.path = server::LocalServer::kApiBasePath + apiPath;
        answer.status = status;
        answer.headers = {{"Content-Type", contentType}};
        answer.body = body;
        server->control().addScript(answer);
    }

    // The friends table as {user id: display name}.
    QMap<QString, QString> table() {
        // Keyed by user id, so comparisons do not depend on the order of the rows; two rows with
        // the same id would show up as one.
        QMap<QString, QString> out;
        for (const QVariant& f : runTask(db().groupFriends().getFriends())) {
            out.insert(f.toMap().value("userId").toString(), f.toMap().value("displayName").toString());
        }
        return out;
    }
    // Replaces the whole table rather than adding to it. The check always answers true, so the
    // seed is written whatever the stored token is. ASSERT leaves only this helper on failure, not
    // the test that called it.
    void seedTable(const QVariantList& friends) {
        ASSERT_TRUE(runTask(
            db().groupFriends().replaceFriends(friends, GroupFriendDao::StillCurrentTest([] { return true; }))));
    }

    test::WsAccount bob;
    test::WsAccount carol;
};

TEST_F(FriendServiceTest, EveryCallReachesItsEndpointWithTheSpecifiedBody) {
    const FriendService s = FriendService::create();
    struct Case {
        const char* name;
        std::function<ApiResultMap()> call;
        QByteArray method;
        QString path;
        QJsonObject body;  // empty: no body expected
    };
    const QString b = id(bob);
    const std::vector<Case> cases = {
        {"list", [&] { return runTask(s.api().getFriendList()); }, "GET", "/api/friend/list", {}},
        {"pending", [&] { return runTask(s.getPendingRequests()); }, "GET", "/api/friend/requests", {}},
        {"all", [&] { return runTask(s.getAllRequests()); }, "GET", "/api/friend/requests/all", {}},
        {"user", [&] { return runTask(s.getUser(b)); }, "GET", "/api/user/" + b, {}},
        {"check", [&] { return runTask(s.checkFriend(b)); }, "GET", "/api/friend/check/" + b, {}},
        {"request plain", [&] { return runTask(s.sendFriendRequest(b, "hi")); }, "POST", "/api/friend/request",
         QJsonObject{{"toUserId", b}, {"message", "hi"}}},
        {"request from group and card",
         [&] { return runTask(s.sendFriendRequest(id(carol), "yo", QStringLiteral("g1"), QStringLiteral("m9"))); },
         "POST", "/api/friend/request",
         QJsonObject{{"toUserId", id(carol)}, {"message", "yo"}, {"fromGroupId", "g1"}, {"sourceCardMessageId", "m9"}}},
        {"reject default", [&] { return runTask(s.rejectRequest("77")); }, "POST", "/api/friend/reject",
         QJsonObject{{"requestId", "77"}, {"permanent", false}}},
        {"reject permanent", [&] { return runTask(s.rejectRequest("78", true)); }, "POST", "/api/friend/reject",
         QJsonObject{{"requestId", "78"}, {"permanent", true}}},
        {"accept", [&] { return runTask(s.acceptRequest("79")); }, "POST", "/api/friend/accept",
         QJsonObject{{"requestId", "79"}}},
        {"block", [&] { return runTask(s.blockFriend(b)); }, "POST", "/api/friend/block", QJsonObject{{"friendId", b}}},
        {"unblock", [&] { return runTask(s.unblockFriend(b)); }, "POST", "/api/friend/unblock",
         QJsonObject{{"friendId", b}}},
        {"delete", [&] { return runTask(s.deleteFriend(b)); }, "DELETE", "/api/friend/" + b, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->control().clearReceived();
        const ApiResultMap reply = c.call();
        // Only the presence of success is checked: ids such as 77 name no request made in this
        // test, so the server may well refuse them. What counts here is the one request that was
        // sent.
        EXPECT_TRUE(reply.contains("success"));
        const auto received = server->control().received();
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.first().method, c.method);
        EXPECT_EQ(received.first().path, server::LocalServer::kApiBasePath + c.path);
        if (!c.body.isEmpty()) {
            EXPECT_EQ(QJsonDocument::fromJson(received.first().body).object(), c.body);
        }
    }
}

// Ids come from QR codes, links and other users' cards: each is one
// encoded segment, and the two that a URL resolver would walk are refused.
TEST_F(FriendServiceTest, AnIdIsOneEncodedPathSegmentAndDotSegmentsAreRefused) {
    const FriendService s = FriendService::create();
    // In 50% off the percent sign becomes %25 and the space %20, and the result must not be
    // encoded a second time. Slashes become %2F, which keeps the dots in ../../auth/delete-account
    // inside one segment. A bare . or .. has nothing to encode, so it has to be refused to stay
    // out of the path.
    const struct {
        QString id;
        QString sentSegment;  // empty: refused without a request
    } cases[] = {
        {"a/b", "a%2Fb"},
        {"../../auth/delete-account", "..%2F..%2Fauth%2Fdelete-account"},
        {"x?keyword=1#f", "x%3Fkeyword%3D1%23f"},
        {"50% off", "50%25%20off"},
        {".", ""},
        {"..", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        for (const auto& [prefix, call] : std::vector<std::pair<QString, std::function<ApiResultMap()>>>{
                 {"/api/user/", [&] { return runTask(s.getUser(c.id)); }},
                 {"/api/friend/check/", [&] { return runTask(s.checkFriend(c.id)); }},
                 {"/api/friend/", [&] { return runTask(s.deleteFriend(c.id)); }}}) {
            urls.clear();
            const ApiResultMap reply = call();
            EXPECT_EQ(reply.value("success"), false);
            if (c.sentSegment.isEmpty()) {
                EXPECT_TRUE(urls.isEmpty()) << urls.join(' ').toStdString();
                EXPECT_TRUE(reply.value("message").toString().startsWith("Unknown Error: "));
            } else {
                ASSERT_EQ(urls.size(), 1);
                EXPECT_TRUE(urls.first().endsWith("/appserver" + prefix + c.sentSegment)) << urls.first().toStdString();
            }
        }
    }
}

TEST_F(FriendServiceTest, AListReplyAddsUpdatesAndDeletesRowsInOneWrite) {
    // One row has an outdated name and one belongs to nobody on the server's list. After the fetch
    // bob's row reads bob, gone is removed and carol is added, so one reply covers an update, a
    // delete and an insert.
    seedTable({QVariantMap{{"userId", id(bob)}, {"displayName", "old bob"}},
               QVariantMap{{"userId", "gone"}, {"displayName", "gone"}}});
    befriend(me, bob);
    befriend(me, carol);
    const FriendService s = FriendService::create();
    const ApiResultMap reply = runTask(s.fetchAndCacheFriends());
    EXPECT_EQ(reply.value("success"), true);
    EXPECT_EQ(table(), (QMap<QString, QString>{{id(bob), "bob"}, {id(carol), "carol"}}));
    // The cached map is the server's whole map.
    const QVariantMap cached = runTask(s.localFriends()).first().toMap();
    // The seeded row had no conversationId, so this value can come only from the reply. The check
    // relies on bob being first in the local list.
    EXPECT_EQ(cached.value("conversationId").toString(), server::privateConversationId(me.userId, bob.userId));
    EXPECT_TRUE(runTask(s.runRefresh()));

    // An empty list empties the table; a failed reply leaves it.
    friends().unfriend(me.userId, bob.userId);
    friends().unfriend(me.userId, carol.userId);
    // The count of 1 limits the failure to the next request. The first refresh below therefore
    // keeps both rows, and the second gets the true empty list and removes them; a failure must
    // not be taken for having no friends.
    fault("/api/friend/list", 500, 1);
    EXPECT_FALSE(runTask(s.runRefresh()));
    EXPECT_EQ(table().size(), 2);
    EXPECT_TRUE(runTask(s.runRefresh()));
    EXPECT_TRUE(table().isEmpty());
}

// The stored token changes while the list is on its way (another account
// signed in): the reply must not land in the table.
TEST_F(FriendServiceTest, AReplyThatArrivesAfterAnAccountSwitchIsDropped) {
    seedTable({QVariantMap{{"userId", "kept"}, {"displayName", "kept"}}});
    befriend(me, bob);
    const QString otherToken = server->server().accounts().createSession(carol.userId, {"d", "d", "linux", "1"});
    // Takes over the list route. The request arrives with my token, the handler then stores
    // carol's, and the reply reaches a client whose stored token has changed. The list itself is
    // valid, so the token is the only reason to drop it. The handler captures locals by reference
    // and must not be called after this test ends.
    server->server().addRoute("GET", QStringLiteral("/appserver/api/friend/list"), [&](const server::ServerRequest&) {
        SecureStorage::instance().writeToken(otherToken);  // the switch happens while the reply is pending
        return server::ServerResponse::ok(server->server().friends().friendList(me.userId));
    });
    const FriendService s = FriendService::create();
    const ApiResultMap reply = runTask(s.fetchAndCacheFriends());
    EXPECT_EQ(reply, FriendService::accountSwitchAnswer());
    EXPECT_EQ(reply.value("code").toString(), QStringLiteral("ACCOUNT_SESSION_CHANGED"));
    EXPECT_EQ(reply.value("message").toString(), QStringLiteral("账号已切换，已丢弃旧账号响应"));
    EXPECT_EQ(table(), (QMap<QString, QString>{{"kept", "kept"}}));
}

// The switch happens inside the write, between the batch and the commit:
// the transaction is rolled back.
TEST_F(FriendServiceTest, ASwitchDuringTheWriteRollsItBack) {
    seedTable({QVariantMap{{"userId", "kept"}, {"displayName", "kept"}}});
    befriend(me, bob);
    const QString otherToken = server->server().accounts().createSession(carol.userId, {"d", "d", "linux", "1"});
    // Taken before the override is installed, since the override passes the write on to this real
    // store. The copy in the lambda keeps that store alive as long as the override may run.
    const std::shared_ptr<FriendStore> realStore = friendStore->fallback;
    int checks = 0;
    friendStore->replacing = [&, realStore](QVariantList list, GroupFriendDao::StillCurrentCheck stillCurrent) {
        return realStore->replaceFriends(list, [&, stillCurrent] {
            // The write asks three times whether the account is current. The first two answers are
            // yes; at the third the token is changed just before the real check runs, so the check
            // itself says no and the batch already written is undone. If the store gains or loses
            // a check, this number and the expected count of 3 must follow.
            if (++checks == 3) {
                SecureStorage::instance().writeToken(otherToken);
            }
            return stillCurrent();
        });
    };
    const ApiResultMap reply = runTask(FriendService::create().fetchAndCacheFriends());
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(reply.value("code").toString(), QStringLiteral("ACCOUNT_SESSION_CHANGED"));
    EXPECT_EQ(table(), (QMap<QString, QString>{{"kept", "kept"}}));
}

TEST_F(FriendServiceTest, WithoutATokenNoFriendListIsAskedFor) {
    SecureStorage::instance().writeToken(QString());
    const ApiResultMap reply = runTask(FriendService::create().fetchAndCacheFriends());
    EXPECT_EQ(reply.value("success"), false);
    // An empty token means signed out, so the fetch has to end before the list is requested.
    EXPECT_EQ(requestsTo("/api/friend/list"), 0);
}

// Deleting a friend promises that the chat history stays: only the friend
// row goes, whether the user deleted or the server announced it.
TEST_F(FriendServiceTest, LocalRemovalKeepsTheConversationAndItsMessages) {
    const QString conv = server::privateConversationId(me.userId, bob.userId);
    seedTable({QVariantMap{{"userId", id(bob)}, {"displayName", "bob"}, {"conversationId", conv}},
               QVariantMap{{"userId", id(carol)}, {"displayName", "carol"}}});
    runTask(
        db().conversations().mergeConversationList({QVariantMap{{"id", conv}, {"type", 0}, {"peerUserId", id(bob)}}}));
    runTask(db().messages().upsertMessage(QVariantMap{{"id", "m1"},
                                                      {"conversationId", conv},
                                                      {"senderId", id(bob)},
                                                      {"content", "hello"},
                                                      {"contentType", 0},
                                                      {"seqId", 1},
                                                      {"createdAt", 1000}}));
    auto events = std::make_shared<test::FakeFriendEvents>();
    FriendService::attach(events, friendStore, conversations().store);
    int& signals = events->conversationsChanged;

    // Bob goes through the user's own deletion, carol through the server's announcement. The
    // announcement names bob's conversation, with spaces around the id, and even a conversation
    // that is named outright must survive.
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced);
        const QString gone = announced ? id(carol) : id(bob);
        signals = 0;
        if (announced) {
            runTask(removeDeletedFriendLocally(gone, QStringLiteral(" ") + conv + QStringLiteral(" ")));
        } else {
            runTask(FriendService::create().removeFriendLocally(gone));
        }
        EXPECT_FALSE(table().contains(gone));
        // A local deletion raises conversationsChanged once; the announced removal raises nothing
        // here, so whoever handles the announcement cannot count on it for an update.
        EXPECT_EQ(signals, announced ? 0 : 1);
        EXPECT_TRUE(runTask(db().conversations().getConversation(conv)).has_value());
        EXPECT_EQ(runTask(db().messages().getSeqIdOfMessage(conv, "m1")), std::optional<qint64>(1));
    }
}

TEST_F(FriendServiceTest, RequestListsKeepMapsAndFailuresCarryTheServerMessage) {
    // Of the four entries two are maps; the number 7 and the text x are dropped, which leaves a
    // list of 2 instead of failing the load. In the next script data is no list at all and gives
    // an empty list, still as a success.
    script("GET", "/api/friend/requests", 200, R"({"success":true,"data":[{"id":"1"},7,"x",{"id":"2"}]})");
    script("GET", "/api/friend/requests/all", 200, R"({"success":true,"data":{"not":"a list"}})");
    const FriendFacade facade;
    QVariantMap pending = runTask(facade.pendingRequests());
    EXPECT_EQ(pending.value("data").toList().size(), 2);
    EXPECT_EQ(runTask(facade.requestHistory()), (QVariantMap{{"success", true}, {"data", QVariantList()}}));

    server->control().clearScripts();
    script("GET", "/api/friend/requests", 200, R"({"success":false,"message":"被限制"})");
    script("GET", "/api/friend/requests/all", 200, R"({"success":false})");
    pending = runTask(facade.pendingRequests());
    EXPECT_EQ(pending, (QVariantMap{{"success", false}, {"message", "Unknown Error: Exception: 被限制"}}));
    EXPECT_EQ(runTask(facade.requestHistory()).value("message").toString(),
              QStringLiteral("Unknown Error: Exception: 获取好友请求记录失败"));

    // A developer's English words are replaced by the status they came with.
    server->control().clearScripts();
    script("GET", "/api/friend/requests", 500, R"({"success":false,"message":"NullPointerException at line 42"})");
    EXPECT_EQ(runTask(facade.pendingRequests()).value("message").toString(),
              QStringLiteral("Unknown Error: Exception: 服务器错误 500"));
}

TEST_F(FriendServiceTest, LoadFriendsFallsBackToTheServerAndFailsWithItsMessage) {
    const FriendFacade facade;
    befriend(me, bob);
    QVariantMap loaded = runTask(facade.loadFriends());
    EXPECT_EQ(loaded.value("success"), true);
    EXPECT_EQ(loaded.value("data").toList().size(), 1);

    // loadFriends can answer from stored rows, so the table is emptied before the server is made
    // to fail; otherwise the failure might not be seen.
    seedTable({});
    fault("/api/friend/list", 500);
    loaded = runTask(facade.loadFriends());
    EXPECT_EQ(loaded.value("success"), false);
    EXPECT_EQ(loaded.value("message").toString(), QStringLiteral("Unknown Error: Exception: 服务器内部错误"));
}

// The REST client asks for the device id once, at the boot step, and only
// then sends it; it is the id the login sends in its body.
TEST_F(FriendServiceTest, TheDeviceIdHeaderComesOnlyOnceTheClientInfoIsKnown) {
    auto identity = std::make_shared<test::FakeClientIdentity>();
    identity->version = QStringLiteral("1.0.0+1");
    identity->device = DeviceIdentity::resolveDeviceId();
    ApiClient::Options options;
    options.http.baseUrl = server->server().apiBaseUrl();
    options.identity = identity;
    ApiClient api(options);
    const FriendApi friendApi(&api);
    const QString path = QStringLiteral("/appserver/api/friend/list");
    runTask(friendApi.getFriendList());
    EXPECT_TRUE(server->control().receivedFor(path).last().header("X-Device-Id").isEmpty());
    // The second call must not ask again, so the read count stays at 1. That total also covers the
    // request above, which went out without the header and without asking for the device id.
    api.ensureClientInfo();
    api.ensureClientInfo();
    EXPECT_EQ(identity->deviceReads, 1);
    runTask(friendApi.getFriendList());
    const QByteArray sent = server->control().receivedFor(path).last().header("X-Device-Id");
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_EQ(QString::fromUtf8(sent), normalizeDeviceId(DeviceIdentity::resolveDeviceId()));
}

// Flags count only when they are real booleans: the text true gives false. blockedAt marks a block
// when it holds a value, even 0, and null means not blocked. The fields are read independently, so
// a reply without a proper success can still report isFriend, as the fourth row shows. Data that
// is a list gives the defaults.
TEST(FriendResultsTest, TypedAnswersReadOnlyExactValues) {
    const struct {
        QVariantMap reply;
        bool success, isFriend, blocked;
        std::optional<QString> conversation;
    } checks[] = {
        {{{"success", true}, {"data", QVariantMap{{"isFriend", true}, {"conversationId", "c1"}}}},
         true,
         true,
         false,
         "c1"},
        {{{"success", true}, {"data", QVariantMap{{"isFriend", false}, {"blockedAt", 0}}}}, true, false, true, {}},
        {{{"success", true}, {"data", QVariantMap{{"isFriend", "true"}, {"blockedAt", QVariant()}}}},
         true,
         false,
         false,
         {}},
        {{{"success", "true"}, {"data", QVariantMap{{"isFriend", true}}}}, false, true, false, {}},
        {{{"success", true}, {"data", QVariantList{}}}, true, false, false, {}},
    };
    for (const auto& c : checks) {
        const FriendCheckResult r = FriendCheckResult::fromResponse(c.reply);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.isFriend, c.isFriend);
        EXPECT_EQ(r.blocked, c.blocked);
        EXPECT_EQ(r.conversationId, c.conversation);
    }
    const ActionResult a = ActionResult::fromReply({{"success", true}, {"data", QVariantList{1}}});
    EXPECT_TRUE(a.success);
    EXPECT_FALSE(a.data.has_value());
    EXPECT_FALSE(a.message.has_value());
    EXPECT_EQ(a.toMap(), (QVariantMap{{"success", true}, {"message", QVariant()}, {"data", QVariant()}}));
}

// A number is not accepted as an id: with id 7 and a padded userId the id becomes u1, trimmed,
// while the userId keeps its spaces. Blank text counts as missing, both in the map and in the
// fallback, so a blank fallback adds no keys. Two different ids are left alone.
TEST(UserMapIdsTest, BothIdsAreFilledFromEachOtherOrTheFallback) {
    const struct {
        QVariantMap in;
        std::optional<QString> fallback;
        QVariantMap out;
    } cases[] = {
        {{{"id", 7}, {"userId", " u1 "}}, {}, {{"id", "u1"}, {"userId", " u1 "}}},
        {{}, QStringLiteral("u2"), {{"id", "u2"}, {"userId", "u2"}}},
        {{}, QStringLiteral("  "), {}},
        {{{"id", "a"}, {"userId", "b"}}, QStringLiteral("c"), {{"id", "a"}, {"userId", "b"}}},
        {{{"userId", "  "}, {"name", "n"}}, QStringLiteral(" f "), {{"id", "f"}, {"userId", "f"}, {"name", "n"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ensureUserMapIds(c.in, c.fallback), c.out);
    }
}

TEST_F(FriendServiceTest, TheUserLookupAnswersTheMapOrTheFailureText) {
    QVariantMap found = runTask(FriendFacade().getUserProfile(id(bob)));
    EXPECT_EQ(found.value("success"), true);
    EXPECT_EQ(found.value("data").toMap().value("username").toString(), QStringLiteral("bob"));

    script("GET", "/api/user/" + id(carol), 200, R"({"success":false})");
    EXPECT_EQ(runTask(FriendFacade().getUserProfile(id(carol))),
              (QVariantMap{{"success", false}, {"message", "Unknown Error: 用户资料获取失败"}}));
    server->control().clearScripts();
    script("GET", "/api/user/" + id(carol), 200, R"({"success":true,"data":"nobody"})");
    // Success with data that is no map becomes a failure with null data, and unlike the case above
    // it has no message, so a caller must not assume one.
    EXPECT_EQ(runTask(FriendFacade().getUserProfile(id(carol))),
              (QVariantMap{{"success", false}, {"data", QVariant()}}));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(FriendServerTest, TheDemoAccountsAreFriendsOfEachOtherOnAFreshServer) {
    // The fixture takes its options in the constructor, so they must be complete before it is
    // built. One password iteration keeps the creation of the accounts quick.
    server::ServerOptions options = test::ServerFixture::defaultOptions();
    options.passwordIterations = 1;
    options.seedDemoAccounts = true;
    test::ServerFixture fixture(options);
    server::AccountStore& accounts = fixture.server().accounts();
    for (const QString name : {"demo1", "demo2", "demo3"}) {
        const auto user = accounts.findUser(name);
        ASSERT_TRUE(user.has_value());
        const QJsonArray list = fixture.server().friends().friendList(user->id);
        EXPECT_EQ(list.size(), 2) << name.toStdString();
        // Without a token every friend endpoint answers 401.
        const test::PlainReply reply = test::plainRequest("GET", fixture.api("/api/friend/list"));
        EXPECT_EQ(reply.status, 401);
    }
}

}  // namespace
}  // namespace qv
