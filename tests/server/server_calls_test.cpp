// The local server's side of one-to-one calls: rooms and credentials, the
// invitation to every device of the callee, acceptance by one device, and
// each way a call ends, as the two clients' sockets see it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "account_store.h"
#include "call_hub.h"
#include "local_server.h"
#include "realtime_server.h"
#include "rtc_credentials.h"
#include "server/support/realtime_peer.h"
#include "server/support/server_fixture.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::RealtimePeer;

// Runs accounts, realtime server and call hub anew for each test. The tests act as clients through
// sockets and look into calls->calls() to see which calls the hub still keeps. Time is in the
// test's hands: the hub's grace timers land in graceTimers and run when a test calls them.
class ServerCallsTest : public ::testing::Test {
protected:
    // An ASSERT that fails here keeps the test body from running, so the tests can take for
    // granted that all three parts exist.
    void SetUp() override {
        http = std::make_unique<server::LocalServer>(test::ServerFixture::defaultOptions());
        QString error;
        ASSERT_TRUE(http->start(&error)) << error.toStdString();
        realtime = std::make_unique<server::RealtimeServer>(http->accounts());
        ASSERT_TRUE(realtime->start(0, &error)) << error.toStdString();
        calls = std::make_unique<server::CallHub>(http->accounts(), *realtime, credentials);
        // The grace of an away party runs out when the test says so.
        calls->setGraceScheduler([this](qint64 ms, std::function<void()> expire) {
            // The callback is stored beside its delay and nothing else runs it. In a test that
            // does not call it, the grace never lapses.
            graceTimers.append({ms, std::move(expire)});
        });
        // The position in the list is the index the helpers take: 0 is demo1, 1 is demo2, 2 is
        // demo3.
        for (const char* name : {"demo1", "demo2", "demo3"}) ids << http->accounts().findUser(name)->id;
    }
    // Signs in over HTTP and then on the socket with the same device id, so two devices of one
    // user take two calls. The index counts from zero: peer(1) is demo2. EXPECT stands here
    // because the function returns a value.
    std::unique_ptr<RealtimePeer> peer(int index, const QString& device = QStringLiteral("dev-1")) {
        const test::PlainReply reply =
            test::plainRequest("POST", http->apiBaseUrl() + "/api/auth/login",
                               QJsonDocument(QJsonObject{{"username", QStringLiteral("demo%1").arg(index + 1)},
                                                         {"password", "demo1234"},
                                                         {"deviceId", device}})
                                   .toJson());
        auto p = std::make_unique<RealtimePeer>(realtime->url(), reply.json().value("token").toString(), device);
        EXPECT_TRUE(p->authenticated);
        return p;
    }
    // The user's id as text, the form in which the call messages carry it.
    QString id(int index) const { return QString::number(ids.value(index)); }
    // The payload of an event. If the event did not come, this is an empty map whose fields read
    // as 0 or as empty text.
    static QVariantMap dataOf(const QVariantMap& event) { return event.value("data").toMap(); }

    // The hub is given this same object, so the tests can verify the signatures that the hub hands
    // out.
    server::RtcCredentials credentials;
    std::unique_ptr<server::LocalServer> http;
    std::unique_ptr<server::RealtimeServer> realtime;
    std::unique_ptr<server::CallHub> calls;
    QList<qint64> ids;
    // The delay the hub asked for and what to run when it lapses, oldest first.
    QList<std::pair<qint64, std::function<void()>>> graceTimers;
};

TEST_F(ServerCallsTest, InvitationRingsEveryDeviceAndTheFirstAcceptanceWins) {
    auto caller = peer(0);
    auto calleeA = peer(1, "dev-a");
    auto calleeB = peer(1, "dev-b");
    caller->send({{"type", "call_invite"}, {"targetUserId", id(1)}, {"callType", 1}});

    const QVariantMap ack = dataOf(caller->next("call_invite_ack"));
    const quint32 room = ack.value("roomId").toUInt();
    // A missing ack would read as room 0, and the later comparisons might then agree on 0 without
    // proving anything, so the test stops here.
    ASSERT_NE(room, 0u);
    EXPECT_TRUE(credentials.verify(ack.value("sdkAppId").toUInt(), id(0), room, ack.value("userSig").toString()));
    for (RealtimePeer* device : {calleeA.get(), calleeB.get()}) {
        const QVariantMap ring = dataOf(device->next("incoming_call"));
        EXPECT_EQ(ring.value("roomId").toUInt(), room);
        EXPECT_EQ(ring.value("callerId").toString(), id(0));
        EXPECT_EQ(ring.value("callerName").toString(), QStringLiteral("演示用户一"));
        EXPECT_EQ(ring.value("callType").toInt(), 1);
        // The callee's credential is its own, for the same room.
        EXPECT_TRUE(credentials.verify(ring.value("sdkAppId").toUInt(), id(1), room, ring.value("userSig").toString()));
        // The same signature checked under the caller's id has to fail. This shows that the
        // credential is bound to the user and not just to the room.
        EXPECT_FALSE(
            credentials.verify(ring.value("sdkAppId").toUInt(), id(0), room, ring.value("userSig").toString()));
    }

    calleeB->send({{"type", "call_accept"}, {"targetUserId", id(0)}, {"roomId", room}, {"deviceId", "dev-b"}});
    for (RealtimePeer* side : {caller.get(), calleeA.get(), calleeB.get()}) {
        // All three sockets get the event, the accepting device included. From the device id dev-a
        // learns that another device took the call and that it can stop ringing.
        EXPECT_EQ(dataOf(side->next("call_accepted")).value("acceptedDeviceId").toString(), QStringLiteral("dev-b"));
    }
    // The second acceptance comes too late. dev-a is told so, and the state asked for next shows
    // the call going on in the same room.
    calleeA->send({{"type", "call_accept"}, {"targetUserId", id(0)}, {"roomId", room}, {"deviceId", "dev-a"}});
    EXPECT_EQ(dataOf(calleeA->next("call_accept_rejected")).value("roomId").toUInt(), room);

    caller->send({{"type", "get_my_call_state"}});
    const QVariantMap state = dataOf(caller->next("my_call_state"));
    EXPECT_EQ(state.value("inCall"), true);
    EXPECT_EQ(state.value("roomId").toUInt(), room);
    EXPECT_EQ(state.value("peerId").toString(), id(1));

    caller->send({{"type", "call_hangup"}, {"targetUserId", id(1)}, {"roomId", room}});
    EXPECT_EQ(dataOf(calleeB->next("call_ended")).value("roomId").toUInt(), room);
    // The callee has already seen the end, so the hangup has been handled by the time this is
    // asked.
    caller->send({{"type", "get_my_call_state"}});
    EXPECT_EQ(dataOf(caller->next("my_call_state")).value("inCall"), false);
}

TEST_F(ServerCallsTest, EachEndReachesTheOtherSide) {
    // One way to end a ringing call: who ends it, the command sent, whether the command names the
    // room, and the event the other side gets.
    struct Case {
        const char* name;
        bool callerEnds;
        const char* command;
        bool withRoom;
        const char* peerSees;
    };
    const QList<Case> cases{
        {"caller cancels after the ack", true, "call_cancel", true, "call_cancelled"},
        {"caller cancels before the ack (no room yet)", true, "call_cancel", false, "call_cancelled"},
        {"callee rejects", false, "call_reject", true, "call_rejected"},
    };
    // The cases share one hub, so a call left over from one would make the callee busy in the
    // next. The check for an empty list at the end of the loop guards this.
    for (const Case& c : cases) {
        auto caller = peer(0);
        auto callee = peer(1);
        caller->send({{"type", "call_invite"}, {"targetUserId", id(1)}, {"callType", 0}});
        const quint32 room = dataOf(caller->next("call_invite_ack")).value("roomId").toUInt();
        ASSERT_FALSE(callee->next("incoming_call").isEmpty()) << c.name;
        RealtimePeer& ender = c.callerEnds ? *caller : *callee;
        RealtimePeer& other = c.callerEnds ? *callee : *caller;
        // The target is the other side, so its index is 1 when the caller ends and 0 when the
        // callee does. Without a room the field is sent as null, and the hub has to find the call
        // by the people in it.
        ender.send({{"type", c.command},
                    {"targetUserId", id(c.callerEnds ? 1 : 0)},
                    {"roomId", c.withRoom ? QVariant(room) : QVariant::fromValue(nullptr)}});
        // The other side is told the real room, even in the case where the command did not name
        // it.
        EXPECT_EQ(dataOf(other.next(c.peerSees)).value("roomId").toUInt(), room) << c.name;
        EXPECT_TRUE(calls->calls().isEmpty()) << c.name;
    }
}

TEST_F(ServerCallsTest, BusyOfflineAndPendingInvitations) {
    auto one = peer(0);
    auto two = peer(1);
    one->send({{"type", "call_invite"}, {"targetUserId", id(1)}, {"callType", 0}});
    const quint32 room = dataOf(one->next("call_invite_ack")).value("roomId").toUInt();

    // demo3 calls demo2, who is ringing: busy, and demo2's call goes on.
    auto three = peer(2);
    three->send({{"type", "call_invite"}, {"targetUserId", id(1)}, {"callType", 0}});
    EXPECT_FALSE(three->next("call_busy").isEmpty());
    // Still one call, the first: the refused invitation has neither replaced it nor left an entry
    // of its own.
    EXPECT_EQ(calls->calls().size(), 1);

    // A device of demo2 that asks later is rung again for the same room.
    auto twoLater = peer(1, "dev-2");
    twoLater->send({{"type", "check_pending_call"}});
    EXPECT_EQ(dataOf(twoLater->next("incoming_call")).value("roomId").toUInt(), room);

    // Nobody of demo3 is connected any more: offline.
    three.reset();
    // The server has to notice the closed socket first; until then it would count demo3 as online
    // and the invitation could ring.
    ASSERT_TRUE(test::waitUntil([&] { return !realtime->isOnline(ids[2]); }));
    // demo1 has to leave its first call before it can invite someone else. Both messages go over
    // one socket and are handled in the order sent, so no wait is needed between them.
    one->send({{"type", "call_cancel"}, {"targetUserId", id(1)}, {"roomId", room}});
    one->send({{"type", "call_invite"}, {"targetUserId", id(2)}, {"callType", 1}});
    EXPECT_FALSE(one->next("call_target_offline").isEmpty());
    // Empty for two reasons: the first call was cancelled, and an invitation to someone offline
    // leaves no call behind.
    EXPECT_TRUE(calls->calls().isEmpty());
}

TEST_F(ServerCallsTest, APartyStillAwayWhenTheGraceLapsesEndsItsCall) {
    struct Case {
        const char* name;
        bool accepted;
        bool callerDrops;
        const char* otherSees;
    };
    // While the phone rings, the event depends on who left: the callee sees a cancelled call, the
    // caller an offline target. Once the call is accepted, either side sees it simply end.
    const QList<Case> cases{
        {"caller gone while ringing", false, true, "call_cancelled"},
        {"callee gone while ringing", false, false, "call_target_offline"},
        {"caller gone while talking", true, true, "call_ended"},
        {"callee gone while talking", true, false, "call_ended"},
    };
    for (const Case& c : cases) {
        // The timer of the case before was run but not removed. Left in the list, it would satisfy
        // the wait below at once and be taken for this case's timer.
        graceTimers.clear();
        auto caller = peer(0);
        auto callee = peer(1);
        caller->send({{"type", "call_invite"}, {"targetUserId", id(1)}, {"callType", 0}});
        const quint32 room = dataOf(caller->next("call_invite_ack")).value("roomId").toUInt();
        ASSERT_FALSE(callee->next("incoming_call").isEmpty()) << c.name;
        if (c.accepted) {
            callee->send({{"type", "call_accept"}, {"targetUserId", id(0)}, {"roomId", room}, {"deviceId", "dev-1"}});
            ASSERT_FALSE(caller->next("call_accepted").isEmpty()) << c.name;
        }
        // A reference to the pointer itself, so that the reset below closes the chosen side's
        // socket. The other side stays connected to listen.
        std::unique_ptr<RealtimePeer>& gone = c.callerDrops ? caller : callee;
        RealtimePeer& other = c.callerDrops ? *callee : *caller;
        gone.reset();
        ASSERT_TRUE(test::waitUntil([&] { return !graceTimers.isEmpty(); })) << c.name;
        // The hub asks for its timer once it notices the lost socket, and the delay it asks for
        // must be its own constant.
        EXPECT_EQ(graceTimers.first().first, server::CallHub::kAwayGraceMs) << c.name;
        // Within the grace the call stands and the other side hears nothing.
        EXPECT_TRUE(other.next(c.otherSees, 100).isEmpty()) << c.name;
        EXPECT_EQ(calls->calls().size(), 1) << c.name;

        // Running the callback by hand is the lapse of the grace, without the test having to wait
        // it out.
        graceTimers.first().second();
        EXPECT_EQ(dataOf(other.next(c.otherSees)).value("roomId").toUInt(), room) << c.name;
        EXPECT_TRUE(calls->calls().isEmpty()) << c.name;
    }
}

// A party that signs in again within the grace goes on with its call: what
// happened meanwhile reaches it on its new socket, and the grace of its
// absence no longer ends anything.
TEST_F(ServerCallsTest, APartyBackWithinTheGraceResumesItsCall) {
    // The callee's socket drops while it rings; back, it asks for the
    // pending call, is rung for the same room and accepts.
    {
        auto caller = peer(0);
        auto callee = peer(1);
        caller->send({{"type", "call_invite"}, {"targetUserId", id(1)}, {"callType", 0}});
        const quint32 room = dataOf(caller->next("call_invite_ack")).value("roomId").toUInt();
        ASSERT_FALSE(callee->next("incoming_call").isEmpty());
        callee.reset();
        ASSERT_TRUE(test::waitUntil([&] { return !graceTimers.isEmpty(); }));
        // A new login and a new socket for the same user and device, while the timer of the
        // earlier absence is still waiting.
        callee = peer(1);
        callee->send({{"type", "check_pending_call"}});
        EXPECT_EQ(dataOf(callee->next("incoming_call")).value("roomId").toUInt(), room);
        callee->send({{"type", "call_accept"}, {"targetUserId", id(0)}, {"roomId", room}, {"deviceId", "dev-1"}});
        EXPECT_EQ(dataOf(caller->next("call_accepted")).value("roomId").toUInt(), room);
        // The old absence lapses after the callee is back and has accepted; the call must survive
        // it. Taking the entry out also empties the list, which the second block needs for its own
        // wait.
        graceTimers.takeFirst().second();
        EXPECT_EQ(calls->calls().size(), 1);
        EXPECT_FALSE(caller->pendingTypes().contains(QStringLiteral("call_target_offline")));
        // Ends the call, so that the second block starts with both sides free.
        caller->send({{"type", "call_hangup"}, {"targetUserId", id(1)}, {"roomId", room}});
        ASSERT_FALSE(callee->next("call_ended").isEmpty());
    }
    // The caller is away when the callee accepts and when the callee hangs
    // up: back, it gets both, in order.
    {
        auto caller = peer(0);
        auto callee = peer(1);
        caller->send({{"type", "call_invite"}, {"targetUserId", id(1)}, {"callType", 1}});
        const quint32 room = dataOf(caller->next("call_invite_ack")).value("roomId").toUInt();
        ASSERT_FALSE(callee->next("incoming_call").isEmpty());
        caller.reset();
        ASSERT_TRUE(test::waitUntil([&] { return !graceTimers.isEmpty(); }));
        callee->send({{"type", "call_accept"}, {"targetUserId", id(0)}, {"roomId", room}, {"deviceId", "dev-1"}});
        // The callee's own copy of the event shows that the acceptance was handled while the
        // caller was away.
        ASSERT_FALSE(callee->next("call_accepted").isEmpty());
        callee->send({{"type", "call_hangup"}, {"targetUserId", id(0)}, {"roomId", room}});
        // The caller may return once the hangup has been handled too. Otherwise it could receive
        // the end live, and the test would not show that missed events are kept for it.
        ASSERT_TRUE(test::waitUntil([&] { return calls->calls().isEmpty(); }));
        caller = peer(0);
        EXPECT_EQ(dataOf(caller->next("call_accepted")).value("roomId").toUInt(), room);
        EXPECT_EQ(dataOf(caller->next("call_ended")).value("roomId").toUInt(), room);
        // The lapse of the old absence changes nothing for the returned side.
        graceTimers.takeFirst().second();
        // The one expected call_ended has been read above, so a second one, sent by the lapse,
        // would be found here.
        EXPECT_TRUE(caller->next("call_ended", 100).isEmpty());
    }
}

}  // namespace
}  // namespace qv
