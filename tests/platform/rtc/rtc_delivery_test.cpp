// The delivery rules of the engine, proved on the fake (the real engine
// shares the same hub): queued delivery, removal that also stops queued
// events, room events to the room's own listener, device notices only to
// the installed observer.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/rtc/fake_rtc_engine.h"
#include "support/fake_rtc_engine_factory.h"
#include "support/test_support.h"

namespace {

using qv::platform::FakeRtcEngine;
using qv::platform::RtcDeviceObserver;
using qv::platform::RtcDeviceState;
using qv::platform::RtcDeviceType;
using qv::platform::RtcEngineListener;
using qv::platform::RtcRoomParams;
using qv::platform::RtcScene;

struct RecordingListener : RtcEngineListener {
    QStringList events;
    void onEnterRoom(qint64 result) override { events << QStringLiteral("enter %1").arg(result); }
    void onExitRoom(int reason) override { events << QStringLiteral("exit %1").arg(reason); }
    void onRemoteUserEnterRoom(const QString& userId) override { events << QStringLiteral("remote ") + userId; }
    void onError(int code, const QString&) override { events << QStringLiteral("error %1").arg(code); }
};

void drain() {
    // Queued events of the hub are posted events; two rounds let events that
    // post further events through.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

RtcRoomParams room(quint32 id) {
    RtcRoomParams p;
    p.userId = QStringLiteral("u1");
    p.roomId = id;
    return p;
}

TEST(RtcDelivery, CallbacksAreQueuedAndNeverReachARemovedListener) {
    FakeRtcEngine engine;
    RecordingListener a;
    RecordingListener b;
    engine.addListener(&a);
    engine.addListener(&b);
    engine.fireEvent([](RtcEngineListener& l) { l.onError(-1, {}); });
    EXPECT_TRUE(a.events.isEmpty()) << "delivered synchronously";
    engine.removeListener(&b);  // after the event was queued
    drain();
    EXPECT_EQ(a.events, QStringList{QStringLiteral("error -1")});
    EXPECT_TRUE(b.events.isEmpty());
}

TEST(RtcDelivery, RoomEventsReachOnlyTheListenerThatEnteredTheRoom) {
    FakeRtcEngine engine;
    RecordingListener meeting;
    RecordingListener call;
    engine.addListener(&meeting);
    engine.addListener(&call);
    engine.enterRoom(room(7), RtcScene::VideoCall, &meeting);
    engine.fireEnterRoom(40);
    drain();
    // A call takes the engine while the meeting is minimised: the meeting
    // is told it left, and the call's room events are the call's alone.
    engine.enterRoom(room(8), RtcScene::AudioCall, &call);
    engine.fireEnterRoom(30);
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onRemoteUserEnterRoom(QStringLiteral("peer")); });
    drain();
    EXPECT_EQ(meeting.events, (QStringList{QStringLiteral("enter 40"), QStringLiteral("exit 0")}));
    EXPECT_EQ(call.events, (QStringList{QStringLiteral("enter 30"), QStringLiteral("remote peer")}));
}

TEST(RtcDelivery, RoomEventsQueuedForARemovedRoomListenerAreDropped) {
    FakeRtcEngine engine;
    RecordingListener call;
    engine.enterRoom(room(8), RtcScene::AudioCall, &call);
    engine.fireEnterRoom(30);
    engine.removeListener(&call);
    drain();
    EXPECT_TRUE(call.events.isEmpty());
}

struct CountingObserver : RtcDeviceObserver {
    int notices = 0;
    void onDeviceChanged(const QString&, RtcDeviceType, RtcDeviceState) override { ++notices; }
};

TEST(RtcDelivery, DeviceNoticeQueuedBeforeTheObserverWasRemovedIsNotDelivered) {
    FakeRtcEngine engine;
    auto observer = std::make_unique<CountingObserver>();
    engine.getDeviceManager()->setDeviceObserver(observer.get());
    engine.devices().notifyDeviceChange(QStringLiteral("mic"), RtcDeviceType::Microphone, RtcDeviceState::Added);
    drain();
    EXPECT_EQ(observer->notices, 1);
    engine.devices().notifyDeviceChange(QStringLiteral("mic"), RtcDeviceType::Microphone, RtcDeviceState::Removed);
    engine.getDeviceManager()->setDeviceObserver(nullptr);
    observer.reset();  // freed: a delivery now would touch freed memory
    drain();
    SUCCEED();
}

TEST(RtcDelivery, InstanceIsMadeOnFirstUseByTheInstalledFactory) {
    const auto factory = std::make_shared<qv::test::FakeRtcEngineFactory>();
    qv::platform::RtcEngine::attach(factory);
    EXPECT_EQ(factory->made, 0);
    auto* first = qv::platform::RtcEngine::instance();
    EXPECT_EQ(qv::platform::RtcEngine::instance(), first);
    EXPECT_EQ(factory->made, 1);
    qv::platform::RtcEngine::attach(std::make_shared<qv::platform::NoRtcEngineFactory>());
    EXPECT_EQ(qv::platform::RtcEngine::instance(), nullptr);
}

}  // namespace
