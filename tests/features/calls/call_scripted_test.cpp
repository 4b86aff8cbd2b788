// Many calls through one service, each driven by a scripted sequence of
// signals, buttons, engine events, socket losses and time: after each call
// nothing of it may stay behind (timer, engine listener, room, wake lock,
// page, bar, data), each call leaves at most one record, and the credential
// the server issued appears in no log record and no console line.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <random>

#include "call_fixture.h"
#include "im/ws/log_capture.h"
#include "support/qstring_printer.h"

namespace {

using qv::calls::CallState;
using qv::test::CallHarness;

constexpr int kScriptedCalls = 1000;
constexpr int kStepsPerCall = 8;
const QString kSecretSig = QStringLiteral("SIG-7f3a");

bool callIsLive(CallState state) { return state != CallState::Idle && state != CallState::Ended; }

// One step of a script; the call's own room is `room`, its peer "2".
void scriptedStep(CallHarness& h, std::mt19937& random, qint64 room) {
    const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const QVariantMap own{{"roomId", room}};
    const QList<QVariantMap> rooms{own, {{"roomId", room + 5000}}, {}};  // own, stale, without a room
    switch (pick(17)) {
        case 0:
            h.service->acceptIncoming();
            break;
        case 1:
            h.service->hangup();
            break;
        case 2:
            h.service->rejectIncoming();
            break;
        case 3: {
            QVariantMap data = rooms[pick(3)];
            const QStringList devices{QString(), QStringLiteral("dev-a"), QStringLiteral("dev-b")};
            if (const QString device = devices[pick(3)]; !device.isEmpty()) data.insert("acceptedDeviceId", device);
            h.service->onCallEvent({{"type", "call_accepted"}, {"data", data}});
            break;
        }
        case 4:
            h.service->onCallEvent({{"type", "call_accept_rejected"}, {"data", rooms[pick(3)]}});
            break;
        case 5: {
            const QStringList ends{"call_rejected", "call_cancelled", "call_ended", "call_busy", "call_target_offline"};
            h.service->onCallEvent({{"type", ends[pick(5)]}, {"data", rooms[pick(3)]}});
            break;
        }
        case 6:
            h.engine.fireEnterRoom(pick(2) == 0 ? 20 : -1);
            h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onRemoteUserEnterRoom("2"); });
            break;
        case 7:
            h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onRemoteUserLeaveRoom("2", 0); });
            break;
        case 8:
            if (pick(2) == 0) {
                h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onConnectionLost(); });
            } else {
                h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onConnectionRecovery(); });
            }
            break;
        case 9: {
            const qint64 steps[]{80, 800, 1500, 3500, 5000, 8000, 15000, 58000};
            h.clock.advance(steps[pick(8)]);
            break;
        }
        case 10:
            h.service->onAppResumed();
            break;
        case 11: {
            const QList<QVariantMap> answers{{{"inCall", true}, {"roomId", room}, {"peerId", "2"}},
                                             {{"inCall", false}},
                                             {{"inCall", "true"}, {"roomId", room}}};
            h.service->onCallEvent({{"type", "my_call_state"}, {"data", answers[pick(3)]}});
            break;
        }
        case 12: {
            // The same invitation again, another one, or one without a room.
            QVariantMap data{{"callerId", "2"},
                             {"callerName", "Demo Two"},
                             {"callType", pick(2)},
                             {"userSig", kSecretSig},
                             {"sdkAppId", 1400700000}};
            const int which = pick(3);
            if (which == 0) data.insert("roomId", room);
            if (which == 1) data.insert("roomId", room + 7000);
            h.service->onCallEvent({{"type", "incoming_call"}, {"data", data}});
            break;
        }
        case 13:
            h.connected = !h.connected;
            if (h.connected) h.service->onAuthSuccess();
            break;
        case 14:
            if (h.service->minimised()) {
                h.service->restoreFromFloating();
            } else {
                h.service->minimize();
            }
            break;
        case 15:
            h.service->startCall("3", pick(2), "Demo Three", "");
            break;
        default:
            h.service->onPageGone();
            break;
    }
    h.settle();
}

TEST(CallScriptedTest, EveryScriptedCallLeavesNothingBehind) {
    qv::test::LogCapture logs;
    std::mt19937 random(20261217);  // fixed: a failure names a call that can be replayed
    CallHarness h;
    const int baseTimers = h.clock.pendingTimers();
    // Calls begun (a ringing or outgoing state entered from no call): each
    // may leave one record, none two.
    int begun = 0;
    CallState previous = h.state();
    QObject::connect(h.service, &qv::calls::CallService::stateChanged, [&] {
        if (!callIsLive(previous) && callIsLive(h.state())) ++begun;
        previous = h.state();
    });
    int recordsBefore = 0;
    int begunBefore = 0;
    for (int call = 0; call < kScriptedCalls; ++call) {
        const qint64 room = 10000 + call;
        const bool outgoing = call % 2 == 0;
        const int callType = (call / 2) % 2;
        if (outgoing) {
            h.service->startCall("2", callType, "Demo Two", "");
            h.settle();
            h.event("call_invite_ack", {{"roomId", room}, {"userSig", kSecretSig}, {"sdkAppId", 1400700000}});
        } else {
            h.event("incoming_call", {{"roomId", room},
                                      {"callerId", "2"},
                                      {"callerName", "Demo Two"},
                                      {"callType", callType},
                                      {"userSig", kSecretSig},
                                      {"sdkAppId", 1400700000}});
        }
        // Down the main road to a depth of the script's choosing, so that the
        // steps that follow meet every state, the running call included.
        const int depth = std::uniform_int_distribution<int>(0, 3)(random);
        if (depth >= 1) {
            if (!outgoing) {
                h.service->acceptIncoming();
                h.settle();
            }
            h.event("call_accepted", {{"roomId", room}, {"acceptedDeviceId", "dev-a"}});
        }
        if (depth >= 2) {
            h.engine.fireEnterRoom(20);
            h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onRemoteUserEnterRoom("2"); });
            h.settle();
        }
        if (depth >= 3) h.advance(20000);
        for (int step = 0; step < kStepsPerCall; ++step) {
            scriptedStep(h, random, room);
            // The screen stays awake exactly while a call runs.
            ASSERT_EQ(h.wakeLockHeld, callIsLive(h.state()))
                << "call " << call << " step " << step << " state " << h.service->stateNameText().toStdString();
        }
        // The end of the road: the socket back, the red button, and every
        // timer of the call run out.
        h.connected = true;
        h.service->onAuthSuccess();
        h.service->hangup();
        h.settle();
        for (int i = 0; i < 3; ++i) h.advance(60000);

        ASSERT_EQ(h.state(), CallState::Idle) << "call " << call;
        EXPECT_EQ(h.clock.pendingTimers(), baseTimers) << "call " << call;
        EXPECT_FALSE(h.wakeLockHeld) << "call " << call;
        EXPECT_FALSE(h.engine.inRoom()) << "call " << call;
        EXPECT_FALSE(h.engine.hub().contains(h.service->media())) << "call " << call;
        EXPECT_EQ(h.engine.hub().roomListener(), nullptr) << "call " << call;
        EXPECT_FALSE(h.service->pageOnStack()) << "call " << call;
        EXPECT_FALSE(h.service->minimised()) << "call " << call;
        EXPECT_FALSE(h.floatingVisible) << "call " << call;
        EXPECT_EQ(h.service->duration(), 0) << "call " << call;
        EXPECT_TRUE(h.service->endTextOrEmpty().isEmpty()) << "call " << call;
        EXPECT_TRUE(h.service->peerId().isEmpty()) << "call " << call;
        EXPECT_FALSE(h.service->roomId().has_value()) << "call " << call;
        EXPECT_LE(h.records.size() - recordsBefore, begun - begunBefore) << "call " << call;
        recordsBefore = int(h.records.size());
        begunBefore = begun;
        ASSERT_FALSE(testing::Test::HasFailure()) << "call " << call;
        h.engine.clearOperations();
    }

    for (const QString& line : h.printed) {
        ASSERT_FALSE(line.contains(kSecretSig)) << line.toStdString();
    }
    for (const qv::LogRecord& record : logs.records()) {
        const QString text =
            record.event +
            QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(record.fields.value_or(QVariantMap()))).toJson());
        ASSERT_FALSE(text.contains(kSecretSig)) << text.toStdString();
    }
    // The application id is issued with the credential and stays with it.
    ASSERT_GT(logs.count("invite ack"), 0);
    for (const QVariantMap& fields : logs.fieldsOf("invite ack")) {
        EXPECT_EQ(fields.keys(), QStringList{"roomId"});
    }
    EXPECT_GT(h.records.size(), kScriptedCalls / 4);  // the scripts do end calls with records
}

}  // namespace
