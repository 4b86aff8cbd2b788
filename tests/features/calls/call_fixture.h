/*
 * Drives a call service without network, windows or real time. Signals go in through event(),
 * engine callbacks through the fake engine and time through advance(). What comes out, frames and
 * records, is read from the fakes' own lists. Work is queued rather than done on the spot, so a
 * step must be settled before its result is read. The to... methods build on one another, so a
 * change to an early one moves the start of the states after it.
 */
#pragma once

// A call service over fakes: the frames it sends, the records it saves, the
// page it shows, on a manual clock and the fake engine.

#include <QCoreApplication>

#include "core/base/clock.h"
#include "features/calls/call_service.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "support/fake_call_environment.h"

namespace qv::test {

class CallHarness {
public:
    static constexpr qint64 kRoom = 4242;

    // target: a service to drive instead of one of its own (the views reach
    // the process's service).
    explicit CallHarness(calls::CallService* target = nullptr) : scoped(&clock) {
        // A service handed in is bound to this harness's fakes and owned stays empty, so the
        // harness never destroys it.
        if (target) {
            target->bind(signalling, store, windows, devices, console);
            service = target;
        } else {
            owned = std::make_unique<calls::CallService>(signalling, store, windows, devices, console);
            service = owned.get();
        }
        service->attach();
        settle();
    }

    // Runs what is queued (engine callbacks, detached steps), without
    // letting time pass.
    static void settle() {
        // Handling one event may queue another, hence several rounds; the fixed number makes sure
        // the loop ends.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void event(const QString& type, const QVariantMap& data = {}) {
        service->onCallEvent({{"type", type}, {"data", data}});
        settle();
    }
    void advance(qint64 ms) {
        clock.advance(ms);
        settle();
    }
    QStringList sentTypes() const {
        QStringList out;
        for (const auto& f : sent) out << f.value("type").toString();
        return out;
    }
    // Searches from the newest frame back. The empty map for a type never sent gives null for any
    // key, so a test for a null field must check contains() as well.
    QVariantMap lastSent(const QString& type) const {
        for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
            if (it->value("type") == type) return *it;
        }
        return {};
    }
    calls::CallState state() const { return service->state(); }

    // The roads to each state, for the peer "2" and room kRoom.
    void toOutgoing(int callType = 0) {
        // The invite must be out before the acknowledgement, which brings the room id. Without the
        // event the call is outgoing but has no room.
        service->startCall("2", callType, "Demo Two", "http://a/2.png");
        settle();
        event("call_invite_ack", {{"roomId", kRoom}, {"userSig", "sig"}, {"sdkAppId", 1400700000}});
    }
    // With cameraReadMs above 0 a video invitation does not ring yet when this returns; the clock
    // has to advance by that time first.
    void toIncoming(int callType = 0) {
        event("incoming_call", {{"roomId", kRoom},
                                {"callerId", "2"},
                                {"callerName", "Demo Two"},
                                {"callerAvatar", ""},
                                {"callType", callType},
                                {"userSig", "sig"},
                                {"sdkAppId", 1400700000}});
    }
    // Stops before the server's confirmation, so the accept timer is still running.
    void toAccepting(int callType = 0) {
        toIncoming(callType);
        service->acceptIncoming();
        settle();
    }
    void toConnecting(int callType = 0) {
        toOutgoing(callType);
        event("call_accepted", {{"roomId", kRoom}});
    }
    // The peer's arrival, not the own entry, makes the call active. No time passes here, so the
    // talk starts at 0 s.
    void toActive(int callType = 0) {
        toConnecting(callType);
        engine.fireEnterRoom(12);
        engine.fireRoomEvent([](platform::RtcEngineListener& l) { l.onRemoteUserEnterRoom("2"); });
        settle();
    }

    // The order of the members matters. The scoped clock and the devices take addresses of members
    // above them, the references below need their fakes to exist, and an owned service is
    // destroyed before all of these.
    ManualClock clock;
    ScopedClock scoped;
    platform::FakeRtcEngine engine;
    const std::shared_ptr<FakeCallSignalling> signalling = std::make_shared<FakeCallSignalling>();
    const std::shared_ptr<FakeCallRecordStore> store = std::make_shared<FakeCallRecordStore>();
    const std::shared_ptr<FakeCallWindows> windows = std::make_shared<FakeCallWindows>();
    const std::shared_ptr<FakeCallMediaDevices> devices = std::make_shared<FakeCallMediaDevices>(&engine);
    const std::shared_ptr<FakeCallConsole> console = std::make_shared<FakeCallConsole>();
    // What the tests set and read, by their short names.
    bool& connected = signalling->connected;
    bool& wakeLockHeld = windows->wakeLockHeld;
    bool& navigatorPresent = windows->navigatorPresent;
    bool& floatingPossible = windows->floatingPossible;
    bool& floatingVisible = windows->floatingVisible;
    qint64& cameraReadMs = devices->cameraReadMs;
    int& reconnects = signalling->reconnects;
    int& pushes = windows->pushes;
    int& closes = windows->closes;
    QString& myUserId = signalling->myUserId;
    QString& deviceId = signalling->deviceIdValue;
    QList<QVariantMap>& sent = signalling->sent;
    QList<QVariantMap>& records = store->records;
    QStringList& printed = console->printed;
    std::unique_ptr<calls::CallService> owned;
    calls::CallService* service = nullptr;
};

}  // namespace qv::test
