// The call's media room over the fake engine: what starts after the entry,
// the camera and its views, decoder refreshes, the refused entry and the
// reset at leave.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/base/clock.h"
#include "features/calls/call_media_room.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "support/fake_call_environment.h"
#include "support/test_support.h"

namespace {

using qv::calls::CallMediaRoom;
using qv::platform::FakeRtcEngine;
using qv::platform::RtcEngineListener;
using qv::platform::RtcQuality;

// One media room per test, on a manual clock and with one camera. The tests look at the names of
// the operations the fake engine has recorded.
class CallMediaRoomTest : public ::testing::Test {
protected:
    // The room is built in the body, once the fakes it is given exist and the camera count is set.
    CallMediaRoomTest() : scoped(&clock) {
        cameras = 1;
        room = std::make_unique<CallMediaRoom>(devices, console);
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Plays a whole entry as user "1" into room 77: the request first, then the engine's answer to
    // it, then the queued callbacks. The same call type goes to the entry and to the start of the
    // media, as the speaker choice depends on it.
    void enter(int callType) {
        qv::test::runTask(room->enterRoom(
            callType, "1", [this, callType] { room->startMediaAfterJoin(callType); }, 77, 1400700000, "sig"));
        engine.fireEnterRoom(5);
        settle();
    }
    // Takes a count noted earlier as the start, so operations of the entry are left out. With
    // nothing new the list is empty.
    QStringList opsFrom(qsizetype start) const { return engine.operationNames().mid(start); }

    // The room is declared last and so is destroyed before the engine, devices and clock it works
    // with.
    qv::ManualClock clock;
    qv::ScopedClock scoped;
    FakeRtcEngine engine;
    const std::shared_ptr<qv::test::FakeCallMediaDevices> devices =
        std::make_shared<qv::test::FakeCallMediaDevices>(&engine);
    const std::shared_ptr<qv::test::FakeCallConsole> console = std::make_shared<qv::test::FakeCallConsole>();
    int& cameras = devices->cameras;
    QStringList& printed = console->printed;
    std::unique_ptr<CallMediaRoom> room;
};

TEST_F(CallMediaRoomTest, VoiceStartsOnTheEarpieceAndVideoOnTheLoudspeaker) {
    // Both calls use the same room object, so the second one also shows that leaving the first
    // left nothing in the way.
    for (const int callType : {0, 1}) {
        enter(callType);
        EXPECT_TRUE(room->roomEntered());
        EXPECT_EQ(room->speakerOn(), callType == 1) << callType;
        EXPECT_TRUE(engine.operationNames().contains("startLocalAudio"));
        qv::test::runTask(room->leave());
        // The reset value is on, even after a voice call that had it off; the earpiece is chosen
        // anew at the entry.
        EXPECT_TRUE(room->speakerOn());
    }
}

TEST_F(CallMediaRoomTest, EntryWithoutRoomOrCredentialReachesNoEngine) {
    struct Case {
        const char* name;
        QString user;
        quint32 roomId;
        quint32 app;
    };
    // Each case lacks one of the three values and has the other two, so each check has to stop the
    // entry by itself.
    for (const Case& c : {Case{"no user", "", 77, 1}, Case{"no room", "1", 0, 1}, Case{"no app", "1", 77, 0}}) {
        engine.clearOperations();
        // The missing callback does no harm, as the entry stops before there is a join to report.
        qv::test::runTask(room->enterRoom(0, c.user, nullptr, c.roomId, c.app, "sig"));
        EXPECT_TRUE(engine.operations().isEmpty()) << c.name;
        EXPECT_TRUE(printed.last().startsWith(QStringLiteral("⛔ [RTC] 进房中止"))) << c.name;
    }
}

TEST_F(CallMediaRoomTest, CameraTurnedOnBeforeItsViewStartsThePreviewWhenTheViewComes) {
    enter(1);
    // Brings the camera to off whatever the entry did, so that the next toggle is surely the one
    // that turns it on.
    if (room->cameraOn()) room->toggleCamera();
    room->toggleCamera();
    EXPECT_TRUE(room->cameraOn());
    // The wish is kept although there is no view to draw in: cameraOn() is already true and the
    // preview is made up for later.
    EXPECT_TRUE(printed.last().contains(QStringLiteral("localViewId 为空")));
    const qsizetype before = engine.operations().size();
    room->onLocalViewCreated(31, 1);
    // Exactly one operation is expected, so a preview started twice would fail here too.
    EXPECT_EQ(opsFrom(before), QStringList{"startLocalPreview"});
    room->toggleCamera();
    EXPECT_EQ(opsFrom(before).last(), "stopLocalPreview");
}

TEST_F(CallMediaRoomTest, PeerVideoIsShownInTheRemoteViewOnceBothExist) {
    enter(1);
    room->onRemoteViewCreated(8, {});
    // The view alone is not enough, since no peer with video is known yet.
    EXPECT_FALSE(engine.operationNames().contains("startRemoteView"));
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onUserVideoAvailable("2", true); });
    settle();
    EXPECT_TRUE(room->remoteVideoAvailable());
    EXPECT_EQ(room->remoteUserIdText(), "2");
    EXPECT_TRUE(engine.operationNames().contains("startRemoteView"));
}

TEST_F(CallMediaRoomTest, RemoteQualityBackFromBadRefreshesThatPeersDecoder) {
    struct Case {
        RtcQuality from;
        RtcQuality to;
        bool refresh;
    };
    // Bad and Down count as bad enough for a refresh once the quality is good again; Poor does
    // not, so its recovery leaves the decoder alone.
    for (const Case& c :
         {Case{RtcQuality::Bad, RtcQuality::Good, true}, Case{RtcQuality::Down, RtcQuality::Excellent, true},
          Case{RtcQuality::Poor, RtcQuality::Good, false}}) {
        enter(0);
        // The first report sets the quality to come back from, the second one makes the change.
        // The own quality stays Good in both, so only the peer's can cause the refresh.
        engine.fireRoomEvent([c](RtcEngineListener& l) {
            l.onNetworkQuality({"1", RtcQuality::Good}, {{"2", c.from}});
        });
        engine.fireRoomEvent([c](RtcEngineListener& l) { l.onNetworkQuality({"1", RtcQuality::Good}, {{"2", c.to}}); });
        settle();
        // Mute and unmute are both recorded as muteRemoteAudio. Without this clear the list would
        // hold the name twice and the later one could not be told apart.
        engine.clearOperations();
        clock.advance(CallMediaRoom::kDecoderRefreshMs);
        settle();
        // The mute went out with the report; the unmute 80 ms later.
        EXPECT_EQ(engine.operationNames(), c.refresh ? QStringList{"muteRemoteAudio"} : QStringList{})
            << int(c.from) << "->" << int(c.to);
        // Leaving between the cases keeps the last quality of one from being the start of the
        // next.
        qv::test::runTask(room->leave());
    }
}

TEST_F(CallMediaRoomTest, RouteNobodyAskedForIsTurnedBackAndBluetoothIsAskedForOnceMore) {
    using qv::platform::RtcAudioRoute;
    // Gives the requested routes as numbers, in order, and skips all other operations. A route the
    // engine merely reports is not among them.
    const auto routesAsked = [this] {
        QList<int> out;
        for (const auto& op : engine.operations()) {
            if (op.name == QLatin1String("setAudioRoute")) out << op.args.value(0).toInt();
        }
        return out;
    };
    // The new route comes first, the one it replaced second, as in the engine's callback.
    const auto report = [this](RtcAudioRoute route, RtcAudioRoute from) {
        engine.fireRoomEvent([route, from](RtcEngineListener& l) { l.onAudioRouteChanged(route, from); });
        settle();
    };
    const int earpiece = int(RtcAudioRoute::Earpiece);
    const int bluetooth = int(RtcAudioRoute::BluetoothHeadset);

    // A voice call moved to the loudspeaker by the system goes back to the
    // earpiece; one the user put there stays.
    struct Case {
        const char* name;
        int callType;
        bool userToggles;
        QList<int> asked;
    };
    for (const Case& c : {Case{"voice, not asked", 0, false, {earpiece}}, Case{"video wants it", 1, false, {}},
                          Case{"voice, user asked", 0, true, {}}}) {
        enter(c.callType);
        // The toggle comes before the clear, so the route the user's own press asks for is not
        // taken for an answer to the report.
        if (c.userToggles) room->toggleSpeaker();
        engine.clearOperations();
        report(RtcAudioRoute::Speakerphone, RtcAudioRoute::Earpiece);
        EXPECT_EQ(routesAsked(), c.asked) << c.name;
        qv::test::runTask(room->leave());
    }

    // Bluetooth is asked for again 250 ms after it is first reported, and
    // only once in the call; the next call asks once more.
    for (int call = 0; call < 2; ++call) {
        enter(0);
        // Lets the route check after the entry pass and drops what it asked for, so that the lists
        // below hold just the answers to the reports.
        clock.advance(CallMediaRoom::kRouteCheckMs);
        settle();
        engine.clearOperations();
        report(RtcAudioRoute::BluetoothHeadset, RtcAudioRoute::Earpiece);
        // One millisecond short of the delay nothing may be asked for yet; the single millisecond
        // further down brings the request.
        clock.advance(CallMediaRoom::kBluetoothReapplyMs - 1);
        settle();
        EXPECT_EQ(routesAsked(), QList<int>{}) << call;
        clock.advance(1);
        settle();
        EXPECT_EQ(routesAsked(), QList<int>{bluetooth}) << call;
        // Bluetooth goes and comes back within the same call. The full delay passes again, yet the
        // list still holds the one request from before.
        report(RtcAudioRoute::Earpiece, RtcAudioRoute::BluetoothHeadset);
        report(RtcAudioRoute::BluetoothHeadset, RtcAudioRoute::Earpiece);
        clock.advance(CallMediaRoom::kBluetoothReapplyMs);
        settle();
        EXPECT_EQ(routesAsked(), QList<int>{bluetooth}) << call;
        // Leaving makes the room forget that it has asked, which the second pass of the loop
        // relies on.
        qv::test::runTask(room->leave());
    }

    // Gone from bluetooth before the 250 ms: nothing is asked for.
    enter(0);
    clock.advance(CallMediaRoom::kRouteCheckMs);
    settle();
    engine.clearOperations();
    report(RtcAudioRoute::BluetoothHeadset, RtcAudioRoute::Earpiece);
    report(RtcAudioRoute::Earpiece, RtcAudioRoute::BluetoothHeadset);
    // The whole delay passes, so a request that was still waiting would show up in the empty list
    // expected here.
    clock.advance(CallMediaRoom::kBluetoothReapplyMs);
    settle();
    EXPECT_EQ(routesAsked(), QList<int>{});
}

TEST_F(CallMediaRoomTest, FlipWithOneCameraOnlySaysSo) {
    enter(1);
    const qsizetype before = engine.operations().size();
    // The fixture sets one camera, so there is none to change to: the engine is not called and the
    // console line gives the count.
    room->switchCamera();
    EXPECT_EQ(opsFrom(before), QStringList{});
    EXPECT_EQ(printed.last(), QStringLiteral("[CallMediaRoom] switchCamera 跳过: 桌面端仅枚举到 1 个摄像头"));
}

TEST_F(CallMediaRoomTest, LeaveWithoutEntryOnlyResetsAndLeaveAfterOneExitsTheRoom) {
    // Muting before an entry changes the room's own state but reaches no engine, and leave() still
    // has to undo it.
    room->toggleMicrophone();
    qv::test::runTask(room->leave());
    EXPECT_FALSE(room->micMuted());
    EXPECT_TRUE(engine.operations().isEmpty());

    enter(0);
    room->toggleMicrophone();
    // With a room entered, leave() both exits it at the engine and resets the state, so the next
    // call starts unmuted.
    qv::test::runTask(room->leave());
    EXPECT_TRUE(engine.operationNames().contains("exitRoom"));
    EXPECT_FALSE(engine.inRoom());
    EXPECT_FALSE(room->roomEntered());
    EXPECT_FALSE(room->micMuted());
}

}  // namespace
