// The meeting's media room on the fake engine: roles and scenes, views that
// come after their streams, the sharer's weak link, leaving during a call,
// and entering without credentials.

#include <gtest/gtest.h>

#include <QStringList>

#include "core/base/spawn.h"
#include "features/meetings/meeting_media_room.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "support/fake_meeting_environment.h"
#include "support/test_support.h"

namespace qv::meetings {
namespace {

using platform::FakeRtcEngine;
using platform::RtcEngineListener;
using platform::RtcQuality;

// Each test builds its own room over the fake engine and reads the outcome from the engine's
// recorded operations, the room's state or the printed log.
class MeetingMediaRoomTest : public ::testing::Test {
protected:
    // Changes and returns the one shared devices object, not a copy, so the setting holds for
    // whatever else uses it in the test.
    std::shared_ptr<MeetingRoomDevices> devicesOpening(bool autoOpen) {
        devices->autoOpen = autoOpen;
        return devices;
    }
    // enterRoom() only asks the engine; the room counts as entered once the engine's event has
    // been handled, so the event is fired by hand and then awaited.
    void enter(MeetingMediaRoom& room, bool anchor = true, bool live = false) {
        test::runTask(room.enterRoom(anchor, live, 52001, 1400700000, QStringLiteral("7"), QStringLiteral("sig")));
        engine.fireEnterRoom(12);
        ASSERT_TRUE(test::waitUntil([&] { return room.inRoom(); }));
        // The condition is never true, so this spends the whole timeout on letting work that
        // follows the entry finish before the test looks at operations.
        test::waitUntil([] { return false; }, 20);
    }
    int count(const QString& name) const { return int(engine.operationNames().count(name)); }

    FakeRtcEngine engine;
    std::shared_ptr<test::FakeMeetingRoomDevices> devices = std::make_shared<test::FakeMeetingRoomDevices>(&engine);
    std::shared_ptr<test::FakeMeetingConsole> console = std::make_shared<test::FakeMeetingConsole>();
    QStringList& log = console->printed;
};

TEST_F(MeetingMediaRoomTest, ALiveMeetingsMemberEntersAsAudienceWithCameraAndMicrophoneOff) {
    // Opening on entry is switched on here, so it is the audience role that keeps camera and
    // microphone off, not the device setting.
    MeetingMediaRoom room(devicesOpening(true), console);
    enter(room, /*anchor*/ false, /*live*/ true);
    const auto enterOp = engine.operations().at(engine.operationNames().indexOf(QStringLiteral("enterRoom")));
    EXPECT_EQ(enterOp.args.value(2).toInt(), int(platform::RtcRole::Audience));
    EXPECT_EQ(enterOp.args.value(3).toInt(), int(platform::RtcScene::Live));
    EXPECT_TRUE(room.audienceMode());
    EXPECT_FALSE(room.cameraOn());
    EXPECT_TRUE(room.micMuted());
    EXPECT_EQ(count(QStringLiteral("startLocalAudio")), 0);
}

TEST_F(MeetingMediaRoomTest, AVideoAvailableBeforeItsViewStartsWhenTheViewComes) {
    MeetingMediaRoom room(devicesOpening(false), console);
    enter(room);
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onRemoteUserEnterRoom(QStringLiteral("9")); });
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onUserVideoAvailable(QStringLiteral("9"), true); });
    // started is already true while the engine has not been asked for a view: it records that the
    // stream is available, and the engine call waits for a view id.
    ASSERT_TRUE(test::waitUntil([&] { return !room.remoteViews().isEmpty() && room.remoteViews().first().started; }));
    EXPECT_EQ(count(QStringLiteral("startRemoteView")), 0);
    room.setRemoteViewId(QStringLiteral("9"), 42);
    EXPECT_EQ(count(QStringLiteral("startRemoteView")), 1);
    // The user himself and user 9.
    EXPECT_EQ(room.memberCount(), 2);
}

TEST_F(MeetingMediaRoomTest, TheSharersThirdBadReportClearsTheShareAndABadOneResetsTheCount) {
    MeetingMediaRoom room(devicesOpening(false), console);
    enter(room);
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onUserSubStreamAvailable(QStringLiteral("9"), true); });
    ASSERT_TRUE(test::waitUntil([&] { return room.remoteScreenShare().has_value(); }));
    // The user's own quality stays Good, so only the sharer's reports can move the count. The
    // quality is captured by value, and the short wait lets the room handle each report before the
    // next.
    auto report = [&](RtcQuality q) {
        engine.fireRoomEvent([q](RtcEngineListener& l) {
            l.onNetworkQuality({QStringLiteral("7"), RtcQuality::Good}, {{QStringLiteral("9"), q}});
        });
        test::waitUntil([] { return false; }, 10);
    };
    report(RtcQuality::VBad);
    report(RtcQuality::VBad);
    EXPECT_EQ(room.shareWeakCount(), 2);
    // Bad is not weak enough to count and breaks the run, so 2 falls to 0 and three new reports
    // are needed.
    report(RtcQuality::Bad);
    EXPECT_EQ(room.shareWeakCount(), 0);
    report(RtcQuality::VBad);
    // Down counts like VBad: the run stands at 2 here and the share is still shown; the next
    // report makes it 3 and clears it.
    report(RtcQuality::Down);
    EXPECT_TRUE(room.remoteScreenShare().has_value());
    report(RtcQuality::VBad);
    EXPECT_FALSE(room.remoteScreenShare().has_value());
}

TEST_F(MeetingMediaRoomTest, AScreenShareRunsOnTheSubStreamOnceUntilStoppedOrLeft) {
    MeetingMediaRoom room(devicesOpening(false), console);
    // Not in a room: nothing to list, nothing started.
    EXPECT_TRUE(room.listScreenSources().isEmpty());
    const platform::RtcScreenSource screen{platform::RtcScreenSource::Type::Screen, QStringLiteral("s1"),
                                           QStringLiteral("屏幕 1"), false, true};
    room.startScreenShare(screen);
    EXPECT_FALSE(room.isScreenSharing());
    EXPECT_TRUE(engine.operations().isEmpty());

    engine.screenSources = {screen};
    enter(room);
    EXPECT_EQ(room.listScreenSources().size(), 1);
    // Removes the operations recorded while entering, so that the positions 0 and 1 below belong
    // to the share.
    engine.clearOperations();
    room.startScreenShare(screen);
    room.startScreenShare(screen);  // a second start while sharing changes nothing
    ASSERT_EQ(engine.operationNames(), (QStringList{"selectScreenCaptureTarget", "startScreenCapture"}));
    EXPECT_EQ(engine.operations().at(0).args, (QVariantList{QStringLiteral("s1")}));
    // View 0, the sub stream, 1280x720 at 15 fps and 1600 kbps.
    EXPECT_EQ(engine.operations().at(1).args,
              (QVariantList{qint64(0), int(platform::RtcStreamType::Sub), 1280, 720, 15, 1600}));
    EXPECT_TRUE(room.isScreenSharing());

    room.stopScreenShare();
    // The second stop finds no share running and sends nothing, hence one operation for two calls.
    room.stopScreenShare();
    EXPECT_EQ(count(QStringLiteral("stopScreenCapture")), 1);
    EXPECT_FALSE(room.isScreenSharing());

    // Leaving while sharing stops the capture first.
    room.startScreenShare(screen);
    // The earlier stop is dropped from the record, so the one counted next can only come from
    // leaving.
    engine.clearOperations();
    room.exitRoom();
    EXPECT_EQ(count(QStringLiteral("stopScreenCapture")), 1);
    EXPECT_FALSE(room.isScreenSharing());
}

TEST_F(MeetingMediaRoomTest, LeavingDuringACallOnlyTakesTheListenerOff) {
    MeetingMediaRoom room(devicesOpening(false), console);
    enter(room);
    engine.clearOperations();
    // An active call uses the same engine, so ending the engine's room or its audio here would cut
    // the call. The meeting's room gives up only its own part: the listener and its state.
    devices->callActive = true;
    room.exitRoom();
    EXPECT_EQ(count(QStringLiteral("exitRoom")), 0);
    EXPECT_EQ(count(QStringLiteral("stopLocalAudio")), 0);
    EXPECT_FALSE(engine.hub().contains(&room));
    EXPECT_FALSE(room.inRoom());
}

TEST_F(MeetingMediaRoomTest, EnteringWithoutAnApplicationIdLogsOnceAndCallsNothing) {
    MeetingMediaRoom room(devicesOpening(false), console);
    // The application id is 0 while the other arguments are filled in, so the refusal rests on
    // that alone, and it comes before the first engine operation.
    test::runTask(room.enterRoom(true, false, 52001, 0, QStringLiteral("7"), QStringLiteral("secret-sig")));
    EXPECT_TRUE(engine.operations().isEmpty());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().endsWith(QStringLiteral(" sdkAppId=0"))) << log.first().toStdString();
    EXPECT_FALSE(log.first().contains(QStringLiteral("secret-sig")));
}

TEST_F(MeetingMediaRoomTest, AViewMadeBeforeEnteringShowsTheAutoOpenedCameraAtOnce) {
    MeetingMediaRoom room(devicesOpening(true), console);
    // No view id is given after entering, so the preview must start from the one remembered here.
    room.setLocalViewId(5);
    enter(room);
    ASSERT_TRUE(test::waitUntil([&] { return count(QStringLiteral("startLocalPreview")) == 1; }));
    EXPECT_TRUE(room.cameraOn());
    // The enter log names the room, never the credential or the application id.
    for (const QString& line : log) {
        // The credential is looked for only in lines about entering, since its three letters could
        // stand inside other words; the application id is looked for in every line.
        EXPECT_FALSE(line.contains(QStringLiteral("sig")) && line.contains(QStringLiteral("enterRoom")));
        EXPECT_FALSE(line.contains(QStringLiteral("1400700000"))) << line.toStdString();
    }
}

}  // namespace
}  // namespace qv::meetings
