#pragma once

// A call service over fakes: the frames it sends, the records it saves, the
// page it shows, on a manual clock and the fake engine.

#include <QCoreApplication>

#include "core/base/clock.h"
#include "features/calls/call_service.h"
#include "platform/rtc/fake_rtc_engine.h"

namespace qv::test {

class CallHarness {
public:
    static constexpr qint64 kRoom = 4242;

    // target: a service to drive instead of one of its own (the views reach
    // the process's service).
    explicit CallHarness(calls::CallService* target = nullptr) : scoped(&clock) {
        calls::CallServiceDeps deps;
        deps.send = [this](const QVariantMap& frame) {
            if (connected) sent.append(frame);
        };
        deps.isAuthenticated = [this] { return connected; };
        deps.isConnected = [this] { return connected; };
        deps.forceReconnect = [this] { ++reconnects; };
        deps.restoreUserId = [this]() -> QCoro::Task<QString> { co_return QString(myUserId); };
        deps.deviceId = [this] { return deviceId; };
        deps.lookupPeerConversation = [](QString peer) -> QCoro::Task<std::optional<QVariantMap>> {
            if (peer == QLatin1String("2")) co_return QVariantMap{{"id", "p_1_2"}, {"unread_count", 3}};
            co_return std::nullopt;
        };
        deps.saveCallRecord = [this](QVariantMap record) -> QCoro::Task<void> {
            records.append(record);
            co_return;
        };
        deps.pushPage = [this] {
            ++pushes;
            return navigatorPresent;
        };
        deps.showFloating = [this](bool visible) {
            if (visible && !floatingPossible) return false;
            floatingVisible = visible;
            return true;
        };
        deps.closePage = [this] { ++closes; };
        deps.media.engine = [this] { return &engine; };
        deps.media.autoOpenCamera = [this]() -> QCoro::Task<bool> {
            // The preference read of the real client is asynchronous too.
            if (cameraReadMs > 0) co_await Clock::instance().sleep(cameraReadMs);
            co_return false;
        };
        deps.wakeLock = [this](bool on) { wakeLockHeld = on; };
        deps.print = [this](const QString& line) { printed << line; };
        deps.media.print = deps.print;
        if (target) {
            target->setDeps(std::move(deps));
            service = target;
        } else {
            owned = std::make_unique<calls::CallService>(std::move(deps));
            service = owned.get();
        }
        service->attach();
        settle();
    }

    // Runs what is queued (engine callbacks, detached steps), without
    // letting time pass.
    static void settle() {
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
    QVariantMap lastSent(const QString& type) const {
        for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
            if (it->value("type") == type) return *it;
        }
        return {};
    }
    calls::CallState state() const { return service->state(); }

    // The roads to each state, for the peer "2" and room kRoom.
    void toOutgoing(int callType = 0) {
        service->startCall("2", callType, "Demo Two", "http://a/2.png");
        settle();
        event("call_invite_ack", {{"roomId", kRoom}, {"userSig", "sig"}, {"sdkAppId", 1400700000}});
    }
    void toIncoming(int callType = 0) {
        event("incoming_call", {{"roomId", kRoom},
                                {"callerId", "2"},
                                {"callerName", "Demo Two"},
                                {"callerAvatar", ""},
                                {"callType", callType},
                                {"userSig", "sig"},
                                {"sdkAppId", 1400700000}});
    }
    void toAccepting(int callType = 0) {
        toIncoming(callType);
        service->acceptIncoming();
        settle();
    }
    void toConnecting(int callType = 0) {
        toOutgoing(callType);
        event("call_accepted", {{"roomId", kRoom}});
    }
    void toActive(int callType = 0) {
        toConnecting(callType);
        engine.fireEnterRoom(12);
        engine.fireRoomEvent([](platform::RtcEngineListener& l) { l.onRemoteUserEnterRoom("2"); });
        settle();
    }

    ManualClock clock;
    ScopedClock scoped;
    platform::FakeRtcEngine engine;
    bool connected = true;
    bool wakeLockHeld = false;
    bool navigatorPresent = true;
    bool floatingPossible = true;
    bool floatingVisible = false;
    qint64 cameraReadMs = 0;
    int reconnects = 0;
    int pushes = 0;
    int closes = 0;
    QString myUserId = QStringLiteral("1");
    QString deviceId = QStringLiteral("dev-a");
    QList<QVariantMap> sent;
    QList<QVariantMap> records;
    QStringList printed;
    std::unique_ptr<calls::CallService> owned;
    calls::CallService* service = nullptr;
};

}  // namespace qv::test
