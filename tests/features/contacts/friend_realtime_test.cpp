/*
 * Tests how the friend list stays true while the app runs: the periodic refresher, its end with
 * the session, deletions pushed by the server, and the check made before a message is sent. The
 * fixture keeps a real server, the local databases and a counting friend store, so a test changes
 * one side and reads the effect on the other. Absence is shown by counters: a request or write
 * that must not happen leaves its count unchanged after a later event has been seen.
 */
#include "features/contacts/contacts_fixture.h"
#include "features/contacts/friend_check.h"
#include "features/contacts/friend_facade.h"

#include <qcoro/qcorosignal.h>

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

class FriendRealtimeTest : public test::ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        bob = makeAccount(QStringLiteral("bob"));
        befriend(me, bob);
    }

    // The cache writes of my latest sign-in (the store's friends-changed
    // notice).
    int cacheWrites() const { return friendStore->cacheWrites; }

    WsClient& connectMe() {
        WsClient& client = signInMe(true);
        runTask(client.connect());
        // EXPECT and not ASSERT, since an ASSERT needs a function that returns void.
        EXPECT_TRUE(waitAuthenticated(client));
        return client;
    }

    test::WsAccount bob;
};

// Holds a refresh inside its cache write until opened.
class Gate : public QObject {
    Q_OBJECT
public:
    bool entered = false;
Q_SIGNALS:
    void opened();
};

// A coroutine for the store's replacing hook. The list, the store and the check are taken by value
// so that they live across the suspension; the gate is a bare pointer and has to outlive the task.
QCoro::Task<bool> gatedReplace(Gate* gate, std::shared_ptr<FriendStore> real, QVariantList list,
                               GroupFriendDao::StillCurrentCheck check) {
    // Nothing suspends between this line and the wait below, so a test that sees entered as true
    // can emit opened() without the signal being lost.
    gate->entered = true;
    co_await qCoro(gate, &Gate::opened);
    auto write = real->replaceFriends(list, check);
    co_return co_await std::move(write);
}

// Awaits the refresh and drops what it returns, which gives the task without a result that start()
// is handed in the test below.
QCoro::Task<void> refreshTask() {
    auto run = refreshFriendList();
    co_await std::move(run);
}

TEST_F(FriendRealtimeTest, TheRefresherRunsAtOnceAndEveryPeriodSkippingABusyTick) {
    signInMe();
    Gate gate;
    // The real store is captured by copy as well, so that the gated write can still reach it once
    // the gate opens.
    friendStore->replacing = [&gate, real = friendStore->fallback](QVariantList list,
                                                                   GroupFriendDao::StillCurrentCheck c) {
        return gatedReplace(&gate, real, list, c);
    };
    FriendListRefresher refresher;
    refresher.start([] { return refreshTask(); });
    ASSERT_TRUE(waitUntil([&] { return gate.entered; }));
    // The clock has not moved yet, so this request came from start() itself.
    EXPECT_EQ(requestsTo("/api/friend/list"), 1);
    // The first refresh is still writing: this tick is skipped.
    clock.advance(FriendListRefresher::kPeriodMs);
    Q_EMIT gate.opened();
    ASSERT_TRUE(waitUntil([&] { return cacheWrites() == 1; }));
    // Still one request after the write has ended: the skipped tick is dropped, not made up for
    // later.
    EXPECT_EQ(requestsTo("/api/friend/list"), 1);
    EXPECT_EQ(localFriendIds(), QStringList{id(bob)});

    // Closes the gate again; otherwise the next wait would succeed at once on the old value.
    gate.entered = false;
    clock.advance(FriendListRefresher::kPeriodMs);
    ASSERT_TRUE(waitUntil([&] { return gate.entered; }));
    // The tick after the skipped one works again, so a busy tick does not end the schedule.
    EXPECT_EQ(requestsTo("/api/friend/list"), 2);
    Q_EMIT gate.opened();
    ASSERT_TRUE(waitUntil([&] { return cacheWrites() == 2; }));
    // Stops before the gate goes out of scope, since the store's hook still refers to it.
    refresher.stop();
}

TEST_F(FriendRealtimeTest, LogoutForcedLogoutAndAccountSwitchStopTheRefresher) {
    // Three ways a session can end; each round signs in anew and has to stop the refresher by its
    // own path.
    const std::vector<std::pair<const char*, std::function<void(WsClient&)>>> endings = {
        {"logout", [](WsClient& c) { c.disconnect(); }},
        {"forced logout", [](WsClient& c) { c.forceLogout(QStringLiteral("您的账号在其他设备上登录")); }},
        {"account switch", [](WsClient& c) { c.reset(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        // The request count starts at zero in each round, so the 1 expected at the end is the
        // refresh made on connecting.
        server->control().clearReceived();
        WsClient& client = connectMe();
        // The first refresh must be complete before the session ends, or it could be the one
        // counted later.
        ASSERT_TRUE(waitUntil([&] { return cacheWrites() == 1; }));
        end(client);
        EXPECT_FALSE(client.friendListRefresher().active());
        SecureStorage::instance().writeToken(QString());
        // Three whole periods, so that a refresher still running would have had several chances to
        // send.
        clock.advance(3 * FriendListRefresher::kPeriodMs);
        // A later request of its own passes the point where a refresh
        // would have been sent.
        runTask(FriendService::create().getPendingRequests());
        EXPECT_EQ(requestsTo("/api/friend/list"), 1);
        // The clients go before the databases, because a WsClient works on the database it was
        // given.
        clients.clear();
        databases.clear();
    }
}

TEST_F(FriendRealtimeTest, AServerAnnouncedDeletionRemovesTheFriendButKeepsTheChat) {
    WsClient& client = connectMe();
    // The refresh made on connecting has to be over, so that the list can only become empty
    // through the pushed deletion.
    ASSERT_TRUE(waitUntil([&] { return cacheWrites() == 1; }));
    const QString conv = server::privateConversationId(me.userId, bob.userId);
    runTask(
        db().conversations().mergeConversationList({QVariantMap{{"id", conv}, {"type", 0}, {"peerUserId", id(bob)}}}));
    int changed = 0;
    // Connected after the conversation was merged, so that this write is not counted as the
    // notice.
    QObject::connect(&client, &WsClient::conversationsChanged, &urlLog, [&] { ++changed; });

    ASSERT_TRUE(friends().unfriend(bob.userId, me.userId));  // bob deletes me; the server pushes it
    ASSERT_TRUE(waitUntil([&] { return changed >= 1; }));
    // The friend is gone from the cache while the conversation can still be read.
    EXPECT_TRUE(localFriendIds().isEmpty());
    EXPECT_TRUE(runTask(db().conversations().getConversation(conv)).has_value());
}

// The server is a guard of its own: a chat message in the one-to-one
// conversation of two users who are not (or no longer) friends is refused.
TEST_F(FriendRealtimeTest, TheServerRefusesAChatMessageToANonFriend) {
    const test::WsAccount stranger = makeAccount(QStringLiteral("stranger"));
    WsClient& client = connectMe();
    const struct {
        QString conversation;
        int stored;
    } cases[] = {
        {server::privateConversationId(me.userId, bob.userId), 1},
        {server::privateConversationId(me.userId, stranger.userId), 0},
        {QStringLiteral("c-own"), 1},  // not a friendship's conversation: delivered as before
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conversation.toStdString());
        ChatMessageArgs args;
        args.conversationId = c.conversation;
        args.content = QStringLiteral("hello");
        client.chat().send(args);
        ++sent;
        // Waits until the server has received the frame, refused or not. Without this, zero stored
        // messages could just mean that the frame had not arrived.
        ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") == sent; }));
        EXPECT_EQ(realtime->storedMessages(c.conversation).size(), c.stored);
    }
    const auto frames = realtime->framesOfType("chat_message");
    // Three sends gave three frames, so the refused message was not sent a second time.
    EXPECT_EQ(frames.size(), 3);
}

class FriendCheckTest : public test::ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        bob = makeAccount(QStringLiteral("bob"));
        carol = makeAccount(QStringLiteral("carol"));
        signInMe();
        befriend(me, bob);
    }
    test::WsAccount bob;
    test::WsAccount carol;
};

TEST_F(FriendCheckTest, TheCacheFirstThenTheServerWhoseFailureKeepsTheAnswer) {
    // Bob is on the server but not cached yet: the server confirms and the
    // cache learns him, so the next check needs no request.
    FriendCheck check(QVariantMap{{"type", 0}, {"peerId", id(bob)}});
    runTask(check.checkFriendship(id(bob)));
    EXPECT_EQ(check.contact().value("isFriend"), true);
    EXPECT_EQ(check.serverChecks(), 1);
    // The cache may be written after the awaited check has returned, so the test waits for it
    // before it asks again.
    ASSERT_TRUE(waitUntil([&] { return localFriendIds() == QStringList{id(bob)}; }));
    runTask(check.checkFriendship(id(bob)));
    EXPECT_EQ(check.serverChecks(), 1);
    EXPECT_EQ(requestsTo("/api/friend/check/" + id(bob)), 1);

    // Carol is no friend: the send is refused with the warning.
    FriendCheck denied(QVariantMap{{"type", 0}, {"peerId", id(carol)}, {"isFriend", true}});
    runTask(denied.checkFriendship(id(carol)));
    EXPECT_EQ(denied.contact().value("isFriend"), false);
    EXPECT_FALSE(denied.friendship());
    QString warning;
    EXPECT_FALSE(FriendCheck::checkCanMessagePeer(denied.contact(), [&](QString w) { warning = w; }));
    EXPECT_EQ(warning, QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试"));
    // A map of type 1 passes without an isFriend entry, and no warning is given, so the callback
    // may be null.
    EXPECT_TRUE(FriendCheck::checkCanMessagePeer({{"type", 1}}, nullptr));

    // A server error keeps what the map said.
    fault("/api/friend/check/", 500);
    // Carol is no friend on the server, so a true after the failed request can only come from this
    // map.
    FriendCheck kept(QVariantMap{{"type", 0}, {"isFriend", true}});
    runTask(kept.checkFriendship(id(carol)));
    EXPECT_EQ(kept.contact().value("isFriend"), true);
    EXPECT_TRUE(kept.friendship());

    // No peer: allowed without a request.
    server->control().clearReceived();
    FriendCheck none(QVariantMap{{"type", 0}});
    runTask(none.checkFriendship(std::nullopt));
    EXPECT_EQ(none.contact().value("isFriend"), true);
    EXPECT_TRUE(server->control().received().isEmpty());
}

TEST_F(FriendCheckTest, ANumericCachedIdDoesNotMatchTheTextPeerId) {
    ASSERT_TRUE(
        runTask(db().groupFriends().replaceFriends({QVariantMap{{"userId", carol.userId}, {"displayName", "carol"}}},
                                                   GroupFriendDao::StillCurrentTest([] { return true; }))));
    FriendCheck check(QVariantMap{{"type", 0}});
    runTask(check.checkFriendship(id(carol)));
    EXPECT_EQ(check.serverChecks(), 1);
    EXPECT_EQ(check.contact().value("isFriend"), false);
}

}  // namespace
}  // namespace qv

#include "friend_realtime_test.moc"
