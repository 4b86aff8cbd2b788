// Two real engines with test sources (red at 440 Hz, blue at 660 Hz) in one
// room through the relay: sound and pictures really travel, both ways.

#include "rtc_engine_fixture.h"

#include <QUdpSocket>

#include "platform/rtc/rtc_relay_wire.h"

#include "core/base/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
// Full stacks through GLib and GStreamer (built without frame pointers), so
// that the suppression of GLib's load-time allocations in tests/lsan.supp
// can match.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

using namespace qv::test::rtc;
using qv::platform::RtcStreamType;
using qv::test::waitUntil;

class RtcEngineLoopbackTest : public RtcRoomFixture {};

TEST_F(RtcEngineLoopbackTest, SoundAndPicturesTravelBothWaysAndFollowTheSendersSwitches) {
    auto a = makePeer(QStringLiteral("alice"), 0xff0000, 440);
    auto b = makePeer(QStringLiteral("bob"), 0x0000ff, 660);
    FrameCounter aLocal, aSeesB, bSeesA, aSeesBScreen;
    for (Peer* p : {a.get(), b.get()}) {
        p->engine->startLocalAudio(qv::platform::RtcAudioQuality::Speech);
        p->engine->startLocalPreview(true, p == a.get() ? aLocal.viewId : 0);
    }
    ASSERT_TRUE(enter(*a));
    ASSERT_TRUE(enter(*b));

    // Each sees the other enter with audio and video.
    ASSERT_TRUE(waitUntil(
        [&] {
            return a->events.present.value("bob") && a->events.audio.value("bob") && a->events.video.value("bob") &&
                   b->events.present.value("alice") && b->events.audio.value("alice") && b->events.video.value("alice");
        },
        8000));
    a->engine->startRemoteView("bob", RtcStreamType::Big, aSeesB.viewId);
    b->engine->startRemoteView("alice", RtcStreamType::Big, bSeesA.viewId);
    ASSERT_TRUE(waitUntil([&] { return aSeesB.frames >= 5 && bSeesA.frames >= 5; }, 10000));
    EXPECT_GT(aLocal.frames, 0) << "local preview shows the own camera";
    // Each frame's dominant colour is the sender's.
    EXPECT_GT(blue(aSeesB.averageColour()), 150);
    EXPECT_LT(red(aSeesB.averageColour()), 80);
    EXPECT_GT(red(bSeesA.averageColour()), 150);
    EXPECT_LT(blue(bSeesA.averageColour()), 80);
    // Decoded audio well above silence both ways (a 0.5 sine is about 0.35).
    ASSERT_TRUE(waitUntil(
        [&] { return a->engine->remoteAudioLevel("bob") > 0.1 && b->engine->remoteAudioLevel("alice") > 0.1; }, 8000));

    // Mute: silence, and the others are told audio is off; unmute brings it back.
    b->engine->muteLocalAudio(true);
    ASSERT_TRUE(waitUntil([&] { return !a->events.audio.value("bob"); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return a->engine->remoteAudioLevel("bob") < 0.01; }, 5000));
    b->engine->muteLocalAudio(false);
    ASSERT_TRUE(
        waitUntil([&] { return a->events.audio.value("bob") && a->engine->remoteAudioLevel("bob") > 0.1; }, 5000));

    // Camera off stops the stream.
    b->engine->stopLocalPreview();
    ASSERT_TRUE(waitUntil([&] { return !a->events.video.value("bob"); }, 5000));
    ASSERT_TRUE(waitReports(*a, 1));  // frames still on the way are out by now
    const int framesAfterStop = aSeesB.frames;
    ASSERT_TRUE(waitReports(*a, 1));
    EXPECT_EQ(aSeesB.frames, framesAfterStop);

    // A test-screen share arrives on the sub stream.
    qv::platform::RtcVideoEncParams screen;
    screen.width = 320;
    screen.height = 180;
    screen.fps = 15;
    screen.bitrateKbps = 300;
    const auto sources = b->engine->getScreenCaptureSources(320, 180);
    ASSERT_FALSE(sources.isEmpty());
    b->engine->selectScreenCaptureTarget(sources.first());
    b->engine->startScreenCapture(0, RtcStreamType::Sub, screen);
    ASSERT_TRUE(waitUntil([&] { return a->events.sub.value("bob"); }, 5000));
    a->engine->startRemoteView("bob", RtcStreamType::Sub, aSeesBScreen.viewId);
    ASSERT_TRUE(waitUntil([&] { return aSeesBScreen.frames >= 3; }, 8000));

    // Leaving: the other sees the user leave with reason 0, and no frame after.
    b->engine->exitRoom();
    ASSERT_TRUE(waitUntil([&] { return a->events.events.contains("left bob 0"); }, 5000));
    const int screenFramesAtLeave = aSeesBScreen.frames;
    ASSERT_TRUE(waitReports(*a, 2));
    EXPECT_EQ(aSeesBScreen.frames, screenFramesAtLeave);
    EXPECT_EQ(b->events.exitReason, 0);
}

TEST_F(RtcEngineLoopbackTest, SwitchingToTheSecondTestCameraChangesTheColourThePeerReceives) {
    auto a = makePeer(QStringLiteral("alice"), 0xff0000, 440);
    auto b = makePeer(QStringLiteral("bob"), 0x0000ff, 660);
    FrameCounter bSeesA;
    a->engine->startLocalPreview(true, 0);
    ASSERT_TRUE(enter(*a));
    ASSERT_TRUE(enter(*b));
    ASSERT_TRUE(waitUntil([&] { return b->events.video.value("alice"); }, 8000));
    b->engine->startRemoteView("alice", RtcStreamType::Big, bSeesA.viewId);
    ASSERT_TRUE(waitUntil([&] { return bSeesA.frames >= 3 && red(bSeesA.averageColour()) > 150; }, 8000));
    auto* devices = a->engine->getDeviceManager();
    const auto cameras = devices->getDevicesList(qv::platform::RtcDeviceType::Camera);
    ASSERT_EQ(cameras.size(), 2);
    ASSERT_EQ(devices->setCurrentDevice(qv::platform::RtcDeviceType::Camera, cameras[1].id), 0);
    ASSERT_TRUE(
        waitUntil([&] { return green(bSeesA.averageColour()) > 150 && red(bSeesA.averageColour()) < 80; }, 8000));
}

TEST_F(RtcEngineLoopbackTest, WhitenessGivesThePeerABrighterPicture) {
    auto a = makePeer(QStringLiteral("alice"), 0x804020, 440);
    auto b = makePeer(QStringLiteral("bob"), 0x0000ff, 660);
    FrameCounter bSeesA;
    a->engine->startLocalPreview(true, 0);
    a->engine->setBeautyStyle(qv::platform::RtcBeautyStyle::Nature, 0, 0, 0);
    ASSERT_TRUE(enter(*a));
    ASSERT_TRUE(enter(*b));
    ASSERT_TRUE(waitUntil([&] { return b->events.video.value("alice"); }, 8000));
    b->engine->startRemoteView("alice", RtcStreamType::Big, bSeesA.viewId);
    ASSERT_TRUE(waitUntil([&] { return bSeesA.frames >= 3; }, 8000));
    const int plain = bSeesA.brightness();
    a->engine->setBeautyStyle(qv::platform::RtcBeautyStyle::Nature, 0, 9, 0);
    ASSERT_TRUE(waitUntil([&] { return bSeesA.brightness() > plain + 60; }, 8000))
        << "plain " << plain << " now " << bSeesA.brightness();
}

TEST_F(RtcEngineLoopbackTest, PacketsFromAnyoneButTheRelayAreNotMedia) {
    auto a = makePeer(QStringLiteral("alice"), 0xff0000, 440);
    auto b = makePeer(QStringLiteral("bob"), 0x0000ff, 660);
    ASSERT_TRUE(enter(*a));
    ASSERT_TRUE(enter(*b));
    ASSERT_TRUE(waitUntil([&] { return a->events.present.value("bob"); }, 8000));
    // Alice's port, from her console line; bob publishes nothing, so every
    // media byte alice counts came from the stranger.
    quint16 alicePort = 0;
    for (const QString& line : console) {
        if (line.startsWith(QStringLiteral("[RTC] media socket on port "))) {
            alicePort = quint16(line.section(u' ', -1).toUInt());
            break;
        }
    }
    ASSERT_NE(alicePort, 0);
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    for (quint32 index = 0; index < 8; ++index) {
        for (quint8 kind = 0; kind <= qv::platform::rtc_wire::kSub; ++kind) {
            QByteArray packet(qv::platform::rtc_wire::kHeaderSize + 32, '\x5a');
            qv::platform::rtc_wire::Header h;
            h.id = index;
            h.kind = kind;
            h.sequence = 1;
            qv::platform::rtc_wire::writeHeader(packet.data(), h);
            stranger.writeDatagram(packet, QHostAddress::LocalHost, alicePort);
        }
    }
    ASSERT_TRUE(waitReports(*a, 2));
    EXPECT_EQ(a->events.receivedBytes, 0);
}

TEST_F(RtcEngineLoopbackTest, NoCredentialReachesTheConsole) {
    auto a = makePeer(QStringLiteral("alice"), 0xff0000, 440);
    const auto p = params("alice");
    ASSERT_TRUE(enter(*a));
    a->engine->exitRoom();
    ASSERT_FALSE(console.isEmpty());
    for (const QString& line : console) {
        EXPECT_FALSE(line.contains(p.userSig)) << qPrintable(line);
        EXPECT_FALSE(line.contains(QString::number(p.sdkAppId))) << qPrintable(line);
    }
}

}  // namespace
