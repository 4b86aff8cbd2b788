// The call's state machine: every road of the transition table, the timers
// on the manual clock, the end with its record, and the repairs after a
// resume or a stale signal.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "call_fixture.h"
#include "support/qstring_printer.h"
#include "features/calls/call_records.h"

namespace {

using qv::calls::CallState;
using qv::test::CallHarness;

// The outcome sits in a JSON text inside the record, not in a field of its own. If the text is
// missing or is no JSON object the result is empty, so a comparison fails instead of crashing.
QString callTestReason(const QVariantMap& record) {
    return QJsonDocument::fromJson(record.value("lastMessageContent").toString().toUtf8())
        .object()
        .value("reason")
        .toString();
}

// One row of the transition table. arrange brings a fresh harness to the starting state and act
// does the one thing under test; what is expected afterwards is the state, the frames, the record
// and the end text.
struct TransitionCase {
    const char* name;
    // Its frames are dropped before act runs, but its records are not. An arrange that ends a call
    // must clear the records itself if the row expects none.
    std::function<void(CallHarness&)> arrange;
    std::function<void(CallHarness&)> act;
    CallState to;
    QStringList sent;  // frame types the act sent, in order
    QString record;    // the record's outcome; empty: none written
    // Empty when there is no text to show, as after a cancel or when the call goes on.
    QString endText;
};

// googletest finds this by the type's namespace, so it has to stay beside TransitionCase. Without
// it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }

// Holds nothing: the harness is made inside the test, so no row can see the state left by another.
class CallTransitionTest : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(CallTransitionTest, MovesAndSignalsAsTheTableSays) {
    const TransitionCase& c = GetParam();
    CallHarness h;
    c.arrange(h);
    // From here on the list holds just the frames that act causes, which the row gives in full and
    // in order.
    h.sent.clear();
    c.act(h);
    EXPECT_EQ(h.state(), c.to);
    EXPECT_EQ(h.sentTypes(), c.sent);
    if (c.record.isEmpty()) {
        EXPECT_TRUE(h.records.isEmpty());
    } else {
        // Must stop the test on a mismatch, since first() on an empty list is undefined.
        ASSERT_EQ(h.records.size(), 1);
        EXPECT_EQ(callTestReason(h.records.first()), c.record);
        // The record goes to the conversation row the fake store already has for peer "2", not to
        // a new one under the peer's id.
        EXPECT_EQ(h.records.first().value("id"), "p_1_2");
    }
    EXPECT_EQ(h.service->endTextOrEmpty(), c.endText);
}

// The starting states, by name. A new harness is idle, so nothing is left to do for this one.
// kIncoming also serves as an act, where it stands for an invitation that arrives.
const auto kIdle = [](CallHarness&) {};
const auto kOutgoing = [](CallHarness& h) { h.toOutgoing(); };
const auto kIncoming = [](CallHarness& h) { h.toIncoming(); };
const auto kAccepting = [](CallHarness& h) { h.toAccepting(); };
const auto kConnecting = [](CallHarness& h) { h.toConnecting(); };
const auto kActive = [](CallHarness& h) { h.toActive(); };
// Left out, the data names the harness's own room, so the signal belongs to the running call.
// Passing {} gives a signal without any room, and another roomId makes a stale one. The map is
// captured by value because the step runs long after this function has returned.
std::function<void(CallHarness&)> onSignal(const char* type, QVariantMap data = {{"roomId", CallHarness::kRoom}}) {
    return [type, data](CallHarness& h) { h.event(type, data); };
}
// Passes the whole time in one go, and the timers that fall due on the way run within it: 30000 ms
// in an active call gives two keep-alive frames.
std::function<void(CallHarness&)> afterMs(qint64 ms) {
    return [ms](CallHarness& h) { h.advance(ms); };
}
// One button for all states. The service decides by its state whether it means cancel, reject or
// hangup, which is why the rows using it expect different frames.
const auto kRedButton = [](CallHarness& h) {
    h.service->hangup();
    h.settle();
};

// After the name, arrange and act, a row gives the state, the frames, the record's outcome and the
// end text. Limits are tested from both sides where it matters, such as ringing on at 57 s and
// ended at 58 s. "active, the peer hangs up" lets no time pass, so the talk lasted 0 s and the
// record says cancelled; the rows with some seconds of talk get completed.
INSTANTIATE_TEST_SUITE_P(
    Table, CallTransitionTest,
    ::testing::Values(
        TransitionCase{"idle, start a call", kIdle,
                       [](CallHarness& h) {
                           // The invite goes out and the state is already Outgoing before the
                           // server has acknowledged anything.
                           h.service->startCall("2", 1, "Demo Two", "");
                           h.settle();
                       },
                       CallState::Outgoing, {"call_invite"}, {}, {}},
        TransitionCase{"idle, start with no peer", kIdle,
                       [](CallHarness& h) {
                           // Without a peer id the call is refused before any frame, page or
                           // record.
                           h.service->startCall("", 0, "x", "");
                           h.settle();
                       },
                       CallState::Idle, {}, {}, {}},
        TransitionCase{"idle, an invitation", kIdle, kIncoming, CallState::Incoming, {}, {}, {}},
        TransitionCase{"outgoing, the peer accepts", kOutgoing, onSignal("call_accepted"), CallState::Connecting, {},
                       {}, {}},
        TransitionCase{"outgoing, red button", kOutgoing, kRedButton, CallState::Idle, {"call_cancel"}, "cancelled",
                       {}},
        TransitionCase{"outgoing, nobody answers in 58 s", kOutgoing, afterMs(58000), CallState::Ended, {"call_cancel"},
                       "timeout", "对方超时未接听"},
        TransitionCase{"outgoing, 57 s is not yet the ring limit", kOutgoing, afterMs(57000), CallState::Outgoing, {},
                       {}, {}},
        TransitionCase{"incoming, accept", kIncoming,
                       [](CallHarness& h) {
                           // Accepting sends the frame and then waits. Connecting comes with the
                           // server's confirmation or, failing that, when the accept timer runs
                           // out after 5 s.
                           h.service->acceptIncoming();
                           h.settle();
                       },
                       CallState::Accepting, {"call_accept"}, {}, {}},
        TransitionCase{"incoming, red button rejects", kIncoming, kRedButton, CallState::Idle, {"call_reject"},
                       "rejected", {}},
        TransitionCase{"incoming, another device of mine accepted", kIncoming, onSignal("call_accepted"),
                       CallState::Ended, {}, "rejected", "已在其他设备接听"},
        TransitionCase{"accepting, confirmed for this device", kAccepting,
                       onSignal("call_accepted", {{"roomId", CallHarness::kRoom}, {"acceptedDeviceId", "dev-a"}}),
                       CallState::Connecting, {}, {}, {}},
        TransitionCase{"accepting, confirmed without a device", kAccepting, onSignal("call_accepted", {}),
                       CallState::Connecting, {}, {}, {}},
        TransitionCase{"accepting, another device took it", kAccepting,
                       onSignal("call_accepted", {{"roomId", CallHarness::kRoom}, {"acceptedDeviceId", "dev-b"}}),
                       CallState::Ended, {}, "rejected", "已在其他设备接听"},
        TransitionCase{"accepting, no confirmation within 5 s", kAccepting, afterMs(5000), CallState::Connecting, {},
                       {}, {}},
        TransitionCase{"accepting, refused by the server", kAccepting, onSignal("call_accept_rejected"),
                       CallState::Ended, {}, "rejected", "已在其他设备接听"},
        TransitionCase{"accepting, red button", kAccepting, kRedButton, CallState::Idle, {"call_reject"}, "rejected",
                       {}},
        TransitionCase{"connecting, the peer does not come in 15 s", kConnecting, afterMs(15000), CallState::Ended,
                       {"call_hangup"}, "timeout", "对方超时未接听"},
        TransitionCase{"connecting, the peer enters the room", kConnecting,
                       [](CallHarness& h) {
                           // The own entry comes first, then the peer's. The first keep-alive
                           // frame goes out with the change to Active and does not wait for the 15
                           // s interval.
                           h.engine.fireEnterRoom(10);
                           h.engine.fireRoomEvent(
                               [](qv::platform::RtcEngineListener& l) { l.onRemoteUserEnterRoom("2"); });
                           h.settle();
                       },
                       CallState::Active, {"calling"}, {}, {}},
        TransitionCase{"connecting, red button", kConnecting, kRedButton, CallState::Idle, {"call_hangup"},
                       "cancelled", {}},
        TransitionCase{"active, red button after 65 s", kActive,
                       [](CallHarness& h) {
                           h.advance(65000);
                           // The 65 s have sent keep-alives at 15, 30, 45 and 60 s. They are
                           // dropped so that the hangup frame stands alone.
                           h.sent.clear();
                           h.service->hangup();
                           h.settle();
                       },
                       CallState::Ended, {"call_hangup"}, "completed", "通话结束 01:05"},
        TransitionCase{"active, keep-alive every 15 s", kActive, afterMs(30000), CallState::Active,
                       {"calling", "calling"}, {}, {}},
        TransitionCase{"active, the peer leaves the room", kActive,
                       [](CallHarness& h) {
                           // Three seconds of talk make this a completed call. The peer has left
                           // by itself, so there is no hangup frame to send.
                           h.advance(3000);
                           h.engine.fireRoomEvent(
                               [](qv::platform::RtcEngineListener& l) { l.onRemoteUserLeaveRoom("2", 0); });
                           h.settle();
                       },
                       CallState::Ended, {}, "completed", "通话结束 00:03"},
        TransitionCase{"active, the media connection stays lost for 8 s", kActive,
                       [](CallHarness& h) {
                           // The loss begins half a second into the talk, so the end comes at 8.5
                           // s, away from a full second. The text counts whole seconds and shows
                           // 00:08.
                           h.advance(500);
                           h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onConnectionLost(); });
                           h.settle();
                           h.advance(8000);
                       },
                       CallState::Ended, {}, "completed", "通话结束 00:08"},
        TransitionCase{"active, the media connection comes back in time", kActive,
                       [](CallHarness& h) {
                           // The recovery follows the loss with no time in between, so it has to
                           // cancel the limit the loss has started.
                           h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onConnectionLost(); });
                           h.engine.fireRoomEvent(
                               [](qv::platform::RtcEngineListener& l) { l.onConnectionRecovery(); });
                           h.settle();
                           h.sent.clear();
                           // As long as the limit of a loss that lasts. If the recovery had not
                           // stopped it, the call would be over here.
                           h.advance(8000);
                           // This row is about the state; frames sent in the meantime are dropped.
                           h.sent.clear();
                       },
                       CallState::Active, {}, {}, {}},
        TransitionCase{"outgoing, the peer rejects", kOutgoing, onSignal("call_rejected"), CallState::Ended, {},
                       "rejected", "对方已拒绝"},
        TransitionCase{"incoming, the caller cancels", kIncoming, onSignal("call_cancelled"), CallState::Ended, {},
                       "cancelled", "对方已取消"},
        TransitionCase{"active, the peer hangs up", kActive, onSignal("call_ended"), CallState::Ended, {}, "cancelled",
                       "对方已挂断"},
        TransitionCase{"outgoing, the peer is busy", kOutgoing, onSignal("call_busy"), CallState::Ended, {}, "busy",
                       "对方忙线中"},
        TransitionCase{"outgoing, the peer is offline", kOutgoing, onSignal("call_target_offline"), CallState::Ended,
                       {}, "timeout", "对方不在线"},
        TransitionCase{"outgoing, an end signal of another room is stale", kOutgoing,
                       onSignal("call_rejected", {{"roomId", 9}}), CallState::Outgoing, {}, {}, {}},
        TransitionCase{"accepting, call_accepted of another room is stale", kAccepting,
                       onSignal("call_accepted", {{"roomId", 9}}), CallState::Accepting, {}, {}, {}},
        TransitionCase{"incoming, the same invitation again", kIncoming, kIncoming, CallState::Incoming,
                       {"incoming_call_received"}, {}, {}},
        TransitionCase{"active, an invitation without a room leaves the call alone", kActive,
                       onSignal("incoming_call", {{"callerId", "3"}, {"callerName", "Demo Three"}}),
                       CallState::Active, {}, {}, {}},
        TransitionCase{"idle, an invitation without a room still rings", kIdle,
                       onSignal("incoming_call", {{"callerId", "3"}}), CallState::Incoming, {}, {}, {}},
        TransitionCase{"ended, the close after 1.5 s", [](CallHarness& h) { h.toOutgoing(); h.event("call_busy"); },
                       [](CallHarness& h) {
                           // The busy call has written its record in the arrange, and the row
                           // expects none from the close.
                           h.records.clear();
                           // The end text stays up for 1.5 s. After that the service is idle and
                           // the text is empty again.
                           h.advance(1500);
                       },
                       CallState::Idle, {}, {}, {}},
        TransitionCase{"ended, a new invitation rings at once",
                       [](CallHarness& h) {
                           h.toOutgoing();
                           h.event("call_busy");
                           // Drops the busy call's record, so that a record written by the new
                           // invitation would be noticed. The invitation comes with no time
                           // passed, so it has to cut the showing of the end text short.
                           h.records.clear();
                       },
                       kIncoming, CallState::Incoming, {}, {}, {}},
        TransitionCase{"idle, a late end signal", kIdle, onSignal("call_ended"), CallState::Idle, {}, {}, {}},
        TransitionCase{"idle, a late refusal of an accept", kIdle, onSignal("call_accept_rejected"), CallState::Idle,
                       {}, {}, {}}));

// For tests that need one harness. Those that loop over cases make a harness for each pass
// instead, so that no case starts from the state of the one before.
class CallServiceTest : public ::testing::Test {
protected:
    CallHarness h;
};

TEST_F(CallServiceTest, StartWhileACallRunsChangesNothingOfIt) {
    h.toIncoming();
    // The peer, name and call type all differ from the ringing call's, so any of them taken over
    // by mistake shows in the checks below.
    h.service->startCall("3", 1, "Demo Three", "http://a/3.png");
    h.settle();
    EXPECT_EQ(h.state(), CallState::Incoming);
    EXPECT_EQ(h.service->peerId(), "2");
    EXPECT_EQ(h.service->peerName(), "Demo Two");
    EXPECT_EQ(h.service->callType(), 0);
}

TEST_F(CallServiceTest, FramesCarryTheRoomOnceAcknowledgedAndNullBefore) {
    // No acknowledgement follows, so the service never learns a room id.
    h.service->startCall("2", 1, "Demo Two", "");
    h.settle();
    // Compares the whole frame, so a field too many fails as well. The invite has no roomId at
    // all, unlike the cancel below.
    EXPECT_EQ(h.lastSent("call_invite"),
              (QVariantMap{{"type", "call_invite"}, {"targetUserId", "2"}, {"callType", 1}}));
    h.service->hangup();
    h.settle();
    const QVariantMap cancel = h.lastSent("call_cancel");
    // Checked apart from the null, because value() also gives a null variant for a key that is
    // missing.
    EXPECT_TRUE(cancel.contains("roomId"));
    EXPECT_TRUE(cancel.value("roomId").isNull());
}

TEST(CallServiceTablesTest, AcceptCarriesTheRoomAndThisDevice) {
    CallHarness other;
    // The room comes from the invitation and the device id from the signalling fake. The server
    // names this device again in its confirmation, which is how another device's accept is told
    // apart.
    other.toAccepting(1);
    EXPECT_EQ(
        other.lastSent("call_accept"),
        (QVariantMap{
            {"type", "call_accept"}, {"targetUserId", "2"}, {"roomId", CallHarness::kRoom}, {"deviceId", "dev-a"}}));
}

TEST_F(CallServiceTest, AcceptedCallEntersTheRoomWithTheIssuedCredential) {
    h.toAccepting(1);
    // Names no device, which is taken as a confirmation for this one.
    h.event("call_accepted", {{"roomId", CallHarness::kRoom}});
    const QStringList ops = h.engine.operationNames();
    // Without this the loop below would pass when the room was never entered, as it would find
    // nothing to check.
    ASSERT_TRUE(ops.contains("enterRoom")) << ops.join(',').toStdString();
    for (const auto& op : h.engine.operations()) {
        if (op.name == QLatin1String("enterRoom")) {
            EXPECT_EQ(op.args.value(0).toString(), "1");
            EXPECT_EQ(op.args.value(1).toUInt(), quint32(CallHarness::kRoom));
            // The scene follows the call type, and this call was accepted as a video call.
            EXPECT_EQ(op.args.value(3).toInt(), int(qv::platform::RtcScene::VideoCall));
        }
    }
}

TEST_F(CallServiceTest, RoomIsNotEnteredWithoutOwnUserIdAndTheConnectTimerEndsTheCall) {
    // Has to be cleared before the accept, since the id is needed when the room is to be entered.
    h.myUserId.clear();
    h.toAccepting();
    // No confirmation is sent, so the accept timer moves the call on to Connecting after 5 s.
    h.advance(5000);
    EXPECT_EQ(h.state(), CallState::Connecting);
    EXPECT_FALSE(h.engine.operationNames().contains("enterRoom"));
    h.sent.clear();
    // With no room entered no peer can arrive, so the connect timer is what ends the call. The
    // other side is told by a hangup frame, and the record says timeout.
    h.advance(15000);
    EXPECT_EQ(h.sentTypes(), QStringList{"call_hangup"});
    ASSERT_EQ(h.records.size(), 1);
    EXPECT_EQ(callTestReason(h.records.first()), "timeout");
}

TEST_F(CallServiceTest, DurationCountsFromThePeersArrivalOnly) {
    h.toConnecting();
    // Waiting for the peer takes 4 s and counts as no talk. The duration starts at the arrival, so
    // 7 s after connecting began it is 3.
    h.advance(4000);
    EXPECT_EQ(h.service->duration(), 0);
    h.engine.fireEnterRoom(10);
    h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onRemoteUserEnterRoom("2"); });
    h.settle();
    h.advance(3000);
    EXPECT_EQ(h.service->duration(), 3);
    EXPECT_EQ(h.service->durationText(), "00:03");
}

TEST_F(CallServiceTest, TwoEndSignalsWriteOneRecord) {
    h.toActive();
    // Handed over directly and not through event(), which would settle in between. The second
    // signal thus arrives before the queued steps of the first have run, when a second record
    // would be most likely.
    h.service->onCallEvent({{"type", "call_ended"}, {"data", QVariantMap{{"roomId", CallHarness::kRoom}}}});
    h.service->onCallEvent({{"type", "call_ended"}, {"data", QVariantMap{{"roomId", CallHarness::kRoom}}}});
    h.settle();
    EXPECT_EQ(h.records.size(), 1);
    EXPECT_EQ(h.state(), CallState::Ended);
}

TEST(CallServiceTablesTest, HangupWhileTheSocketIsDownIsSentAgainAfterAReconnectWithinFiveSeconds) {
    // One return on each side of the 5 s limit: after 2 s the hangup is sent again, after 6 s it
    // is too old and nothing is sent.
    for (const qint64 backAfter : {qint64(2000), qint64(6000)}) {
        CallHarness c;
        c.toActive();
        c.connected = false;
        // The call ends here at once whether or not the frame can go out. The service asks for a
        // reconnect, so the frame can follow.
        c.service->hangup();
        c.settle();
        EXPECT_EQ(c.reconnects, 1);
        EXPECT_EQ(c.state(), CallState::Idle);  // 0 s of talk: no end text
        c.advance(backAfter);
        // The socket has to be up before the service hears of the authentication, as it sends the
        // waiting frame in answer to it.
        c.connected = true;
        // Only what goes out after the return counts.
        c.sent.clear();
        c.service->onAuthSuccess();
        c.settle();
        EXPECT_EQ(c.sentTypes(), backAfter < 5000 ? QStringList{"call_hangup"} : QStringList{}) << backAfter;
    }
}

TEST_F(CallServiceTest, EndWithoutThePageOnTheStackReturnsToIdleAtOnce) {
    h.toOutgoing();
    // With the page gone and no floating window there is nowhere to show the end text, so the 1.5
    // s in Ended are left out. The record is written all the same.
    h.service->onPageGone();
    h.event("call_rejected");
    EXPECT_EQ(h.state(), CallState::Idle);
    EXPECT_EQ(h.records.size(), 1);
}

TEST_F(CallServiceTest, MinimisedEndKeepsTheFloatingWindowUntilTheClose) {
    h.toActive();
    h.advance(2000);
    // Minimising also takes the page off the stack, as in the test above, but the floating window
    // can still show the end. The call therefore stays in Ended for the 1.5 s, and the window goes
    // with the change to Idle.
    h.service->minimize();
    EXPECT_FALSE(h.service->pageOnStack());
    h.event("call_ended");
    EXPECT_EQ(h.state(), CallState::Ended);
    EXPECT_EQ(h.service->endTextOrEmpty(), "通话结束 00:02");
    h.advance(1500);
    EXPECT_EQ(h.state(), CallState::Idle);
    EXPECT_FALSE(h.service->minimised());
}

TEST(CallServiceTablesTest, ServerStateAnswerRepairsOnlyARunningCall) {
    // The server's answer meets a call in some state. Whatever the answer does, it must leave
    // neither a record nor a frame, since the other side has nothing to learn from the repair.
    struct Case {
        const char* name;
        std::function<void(CallHarness&)> arrange;
        // A call goes on if inCall is the boolean true and the room is the same or not given. The
        // text "true" does not count, so that row drops the call.
        QVariantMap answer;
        CallState expected;
    };
    // Only the active rows can change state. While connecting, the server may not know the call
    // yet, so its no is ignored, and an idle service does not take up a call from the answer.
    const QList<Case> cases{
        {"active, same room",
         kActive,
         {{"inCall", true}, {"roomId", CallHarness::kRoom}, {"peerId", "2"}},
         CallState::Active},
        {"active, server knows no call", kActive, {{"inCall", false}}, CallState::Idle},
        {"active, another room", kActive, {{"inCall", true}, {"roomId", 7}}, CallState::Idle},
        {"active, in a call without a room", kActive, {{"inCall", true}}, CallState::Active},
        {"active, inCall as text is not in a call", kActive, {{"inCall", "true"}}, CallState::Idle},
        {"connecting is left alone", kConnecting, {{"inCall", false}}, CallState::Connecting},
        {"idle stays idle", kIdle, {{"inCall", true}, {"roomId", 5}}, CallState::Idle},
    };
    for (const Case& c : cases) {
        CallHarness one;
        c.arrange(one);
        // Drops the frames of the arrange, so the check for an empty list speaks about the answer
        // alone.
        one.sent.clear();
        one.event("my_call_state", c.answer);
        EXPECT_EQ(one.state(), c.expected) << c.name;
        EXPECT_TRUE(one.records.isEmpty()) << c.name;
        EXPECT_TRUE(one.sent.isEmpty()) << c.name;
    }
}

TEST_F(CallServiceTest, InvitationForAnotherRoomDropsTheRunningCallQuietlyAndRings) {
    h.toActive();
    h.sent.clear();
    // Room 99 is not the running call's 4242, so this is a new call. The old one is given up
    // without a record or a frame and its engine room is left; ringing goes on with the data of
    // peer "3" alone.
    h.event("incoming_call", {{"roomId", 99}, {"callerId", "3"}, {"callerName", "Demo Three"}, {"callType", 1}});
    EXPECT_EQ(h.state(), CallState::Incoming);
    EXPECT_EQ(h.service->peerId(), "3");
    EXPECT_EQ(h.service->roomId(), 99);
    EXPECT_TRUE(h.records.isEmpty());
    EXPECT_TRUE(h.sent.isEmpty());
    EXPECT_FALSE(h.engine.inRoom());
}

TEST_F(CallServiceTest, SameInvitationWhileAcceptingAcceptsAgainAndRestartsTheAcceptTimer) {
    h.toAccepting();
    // 4 s of the 5 s accept limit are used up before the invitation comes again.
    h.advance(4000);
    h.sent.clear();
    // Sends the same room again. The repeat is acknowledged, and the accept goes out a second time
    // because the server seems not to have got the first.
    h.toIncoming();
    EXPECT_EQ(h.sentTypes(), (QStringList{"incoming_call_received", "call_accept"}));
    // This is 8 s after the first accept but 4 s after the second. Still accepting means the timer
    // was started anew; the next second completes its 5 s.
    h.advance(4000);
    EXPECT_EQ(h.state(), CallState::Accepting);
    h.advance(1000);
    EXPECT_EQ(h.state(), CallState::Connecting);
}

TEST(CallServiceTablesTest, ResumeAsksTheServerOnlyWhenAuthenticated) {
    // What a resume asks for depends on the state: idle asks for a call it may have missed,
    // ringing asks whether its call still exists, and an active call asks the server nothing.
    struct Case {
        const char* name;
        std::function<void(CallHarness&)> arrange;
        bool authenticated;
        QStringList sent;
    };
    const QList<Case> cases{
        {"idle", kIdle, true, {"check_pending_call"}},
        {"ringing", kIncoming, true, {"get_my_call_state"}},
        {"ringing, socket down", kIncoming, false, {}},
        {"active recovers audio only", kActive, true, {}},
    };
    for (const Case& c : cases) {
        CallHarness one;
        c.arrange(one);
        one.sent.clear();
        // Set after the arrange, so the ringing state is reached with the socket up in every case
        // and the loss concerns the resume alone.
        one.connected = c.authenticated;
        one.service->onAppResumed();
        one.settle();
        EXPECT_EQ(one.sentTypes(), c.sent) << c.name;
    }
}

TEST_F(CallServiceTest, DoubleClickOnAVideoCallSendsOneInvitationAndARingingCallWins) {
    h.cameraReadMs = 100;  // the camera preference is read while the clicks come
    h.sent.clear();
    h.service->startCall("2", 1, "Demo Two", "");
    // No settling and no time between the clicks, so the second finds the state still idle and the
    // first one waiting for the camera preference.
    h.service->startCall("2", 1, "Demo Two", "");
    h.settle();
    // The read ends here and the one waiting call goes out.
    h.advance(100);
    EXPECT_EQ(h.sentTypes(), QStringList{"call_invite"});
    EXPECT_EQ(h.state(), CallState::Outgoing);

    CallHarness other;
    other.cameraReadMs = 100;
    other.sent.clear();
    other.service->startCall("2", 1, "Demo Two", "");
    other.settle();
    // It names no call type and so is no video call: it rings at once without a camera read, while
    // the outgoing call still waits for its own.
    other.event("incoming_call", {{"roomId", 77}, {"callerId", "3"}, {"callerName", "Demo Three"}});
    // The outgoing call's read ends now, with a call ringing. It must give up without an invite
    // and without writing its peer over that of the ringing call.
    other.advance(100);
    EXPECT_EQ(other.state(), CallState::Incoming);
    EXPECT_EQ(other.service->peerId(), "3");
    EXPECT_EQ(other.service->peerName(), "Demo Three");
    EXPECT_TRUE(other.sent.isEmpty());
}

TEST_F(CallServiceTest, VideoInvitationEndedOrRepeatedWhileItsCameraStateIsReadRingsOnceOrNotAtAll) {
    // The caller gives up while the callee still reads its camera
    // preference: no page, no ringing state, no call data left behind.
    h.cameraReadMs = 100;
    h.toIncoming(1);
    // Not ringing yet, because a video invitation first waits for the camera preference. An end
    // signal has to find it in this waiting state too.
    EXPECT_EQ(h.state(), CallState::Idle);
    h.event("call_cancelled", {{"roomId", CallHarness::kRoom}});
    // The read finishes after the cancel. Its continuation must notice that the invitation is
    // gone, or a call nobody makes any more would ring.
    h.advance(100);
    EXPECT_EQ(h.state(), CallState::Idle);
    EXPECT_EQ(h.pushes, 0);
    EXPECT_FALSE(h.wakeLockHeld);
    EXPECT_FALSE(h.service->roomId().has_value());
    EXPECT_TRUE(h.service->peerId().isEmpty());
    EXPECT_TRUE(h.records.isEmpty());
    // The next invitation rings as usual.
    h.toIncoming(1);
    h.advance(100);
    EXPECT_EQ(h.state(), CallState::Incoming);
    EXPECT_EQ(h.pushes, 1);

    // The same invitation twice during the read is one call, acknowledged
    // as a duplicate; an end signal of another room changes nothing.
    CallHarness other;
    other.cameraReadMs = 100;
    other.sent.clear();
    other.toIncoming(1);
    // The second invitation arrives during the read and gets the acknowledgement of a duplicate.
    // It must not start a read of its own, or the page would be pushed twice.
    other.toIncoming(1);
    // Room 99 is not the waiting invitation's, so the signal is stale and the ringing still comes.
    other.event("call_cancelled", {{"roomId", 99}});
    other.advance(100);
    EXPECT_EQ(other.state(), CallState::Incoming);
    EXPECT_EQ(other.pushes, 1);
    EXPECT_EQ(other.sentTypes(), QStringList{"incoming_call_received"});
}

TEST_F(CallServiceTest, RecordKeepsThePeersUnreadCount) {
    h.toActive();
    h.advance(2000);
    h.service->hangup();
    h.settle();
    ASSERT_EQ(h.records.size(), 1);
    EXPECT_EQ(h.records.first().value("id"), "p_1_2");
    // The 3 is the count in the fake store's row for this peer. Saving the record must carry it
    // over, as the record as built has no count.
    EXPECT_EQ(h.records.first().value("unreadCount").toLongLong(), 3);

    // No stored row of this peer yet: the record makes one under the peer's
    // id, and its count is the store's default.
    CallHarness other;
    other.event("incoming_call", {{"roomId", 77}, {"callerId", "5"}, {"callerName", "Demo Five"}});
    // Hanging up while it rings rejects the call, which is enough for a record.
    other.service->hangup();
    other.settle();
    ASSERT_EQ(other.records.size(), 1);
    EXPECT_EQ(other.records.first().value("id"), "5");
    EXPECT_FALSE(other.records.first().contains("unreadCount"));
}

TEST_F(CallServiceTest, MinimiseAndRestoreNeverLeaveTheCallWithoutAWayBack) {
    h.toActive();
    ASSERT_TRUE(h.service->pageOnStack());
    h.floatingPossible = false;
    // With no floating window possible, minimising does nothing at all. Closing the page first
    // would leave the call running with nothing on screen to end it.
    h.service->minimize();
    EXPECT_FALSE(h.service->minimised());
    EXPECT_TRUE(h.service->pageOnStack());
    EXPECT_EQ(h.closes, 0);

    h.floatingPossible = true;
    h.service->minimize();
    EXPECT_TRUE(h.service->minimised());
    EXPECT_TRUE(h.floatingVisible);
    EXPECT_FALSE(h.service->pageOnStack());

    // Without a navigator the page cannot be pushed, so the bar has to stay; it is the one way
    // back until a later restore succeeds.
    h.navigatorPresent = false;
    h.service->restoreFromFloating();
    EXPECT_TRUE(h.service->minimised());
    EXPECT_TRUE(h.floatingVisible);

    h.navigatorPresent = true;
    // The same request works now that the page can be shown, and the bar goes with it.
    h.service->restoreFromFloating();
    EXPECT_FALSE(h.service->minimised());
    EXPECT_FALSE(h.floatingVisible);
    EXPECT_TRUE(h.service->pageOnStack());
}

TEST(CallServiceTablesTest, FloatingBarSettlesAgainstTheNearerSide) {
    struct Case {
        int x;
        int barWidth;
        int windowWidth;
        int settled;
    };
    // The middle of the bar decides, and 8 pixels stay free at the side. For x 380 the middle is
    // 380 + 120 = 500, half of 1000, which counts as right: 1000 - 240 - 8 = 752. For 379 it is
    // 499, so the bar goes to 8. A bar dragged out to -50 comes back to 8 as well.
    for (const Case& c : {Case{700, 240, 1000, 752}, Case{200, 240, 1000, 8}, Case{380, 240, 1000, 752},
                          Case{379, 240, 1000, 8}, Case{-50, 200, 500, 8}}) {
        EXPECT_EQ(qv::calls::CallService::floatingSnapX(c.x, c.barWidth, c.windowWidth), c.settled) << c.x;
    }
}

}  // namespace
