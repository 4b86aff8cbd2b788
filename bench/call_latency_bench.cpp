// Video calls between two clients in one process, over loopback against the
// local server (its call hub and room relay), on the system clock: each side
// has its own connection, its own call service and its own engine with the
// test camera. Per call:
//  - invite to active: from the caller's start to its state `active`;
//  - accept to first remote frame: from the callee's accept to the first
//    decoded picture of the caller in the callee's remote view.
// The yardstick, measured in the same run on the same server and the same
// two connections: a chat message from the caller's send to its row in the
// callee's open chat list. Median and 99th percentile of each and the ratios
// to the yardstick are printed.
//
//   bench/qv_call_latency_bench [calls] [messages]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "call_hub.h"
#include "features/calls/call_media_room.h"
#include "features/calls/call_service.h"
#include "loopback_chat.h"
#include "platform/linux/rtc/gstreamer_rtc_engine.h"
#include "platform/rtc/rtc_video_sinks.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"

namespace {

struct CallLatencySide;

// The side's connection, its own ids.
struct CallLatencySignalling : qv::calls::CallSignalling {
    explicit CallLatencySignalling(CallLatencySide* side) : side(side) {}
    void send(const QVariantMap& frame) override;
    bool isAuthenticated() override;
    bool isConnected() override;
    void forceReconnect() override;
    QCoro::Task<QString> restoreUserId() override;
    QString deviceId() override;
    CallLatencySide* side;
};

// A page always there, no floating bar.
struct CallLatencyWindows : qv::calls::CallWindows {
    bool pushPage() override { return true; }
    void closePage() override {}
    bool showFloating(bool) override { return false; }
    void wakeLock(bool) override {}
};

// The side's engine, with the camera on from the start.
struct CallLatencyDevices : qv::calls::CallMediaDevices {
    explicit CallLatencyDevices(CallLatencySide* side) : side(side) {}
    qv::platform::RtcEngine* engine() override;
    QCoro::Task<void> attachDevices(qv::platform::RtcEngine*) override { co_return; }
    void disposeDevices() override {}
    QCoro::Task<bool> autoOpenCamera() override { co_return true; }
    int cameraCount() override { return 1; }
    QCoro::Task<bool> ensurePermissions() override { co_return true; }
    CallLatencySide* side;
};

struct CallLatencyConsole : qv::calls::CallConsole {
    void print(const QString& line) override {
        if (qEnvironmentVariableIsSet("QV_BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", qPrintable(line));
    }
};

// One side of the calls: its call service over its connection and engine.
struct CallLatencySide {
    qv::WsClient* ws = nullptr;
    QString userId;
    std::unique_ptr<qv::platform::GstreamerRtcEngine> engine;
    std::unique_ptr<qv::calls::CallService> service;
    qint64 remoteView = 0;
    qint64 localView = 0;
    std::atomic<int> remoteFrames{0};

    void make(const QString& relayUrl, quint32 colour) {
        qv::platform::GstreamerRtcEngine::Options o;
        o.relayUrl = relayUrl;
        o.test.enabled = true;
        o.test.colour = colour;
        o.print = [](const QString&) {};
        engine = std::make_unique<qv::platform::GstreamerRtcEngine>(std::move(o));
        service = std::make_unique<qv::calls::CallService>(
            std::make_shared<CallLatencySignalling>(this), std::make_shared<qv::calls::NoCallRecordStore>(),
            std::make_shared<CallLatencyWindows>(), std::make_shared<CallLatencyDevices>(this),
            std::make_shared<CallLatencyConsole>());
        QObject::connect(ws, &qv::WsClient::callEvent, service.get(), &qv::calls::CallService::onCallEvent);
        QObject::connect(ws, &qv::WsClient::authSuccessSignal, service.get(), &qv::calls::CallService::onAuthSuccess);
        service->attach();
        remoteView = qv::platform::RtcVideoSinks::add([this](const qv::platform::RtcVideoFrame&) { ++remoteFrames; });
        localView = qv::platform::RtcVideoSinks::add([](const qv::platform::RtcVideoFrame&) {});
    }
    // What the call page's two video views do once they exist.
    void showViews(const QString& peer) {
        service->media()->onLocalViewCreated(localView, 1);
        service->media()->onRemoteViewCreated(remoteView, peer);
    }
    qv::calls::CallState state() const { return service->state(); }
};

void CallLatencySignalling::send(const QVariantMap& frame) { side->ws->sendMap(frame); }
bool CallLatencySignalling::isAuthenticated() { return side->ws->isAuthenticated(); }
bool CallLatencySignalling::isConnected() {
    return side->ws->isConnected() && side->ws->status() == qv::WsStatus::connected;
}
void CallLatencySignalling::forceReconnect() { side->ws->forceReconnectNow(); }
QCoro::Task<QString> CallLatencySignalling::restoreUserId() { co_return QString(side->userId); }
QString CallLatencySignalling::deviceId() { return QStringLiteral("bench-") + side->userId; }
qv::platform::RtcEngine* CallLatencyDevices::engine() { return side->engine.get(); }

}  // namespace

int main(int argc, char** argv) {
    using namespace qv::bench;
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int messages = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    LoopbackChatPair pair("call_latency_bench");
    qv::server::RtcCredentials credentials;
    qv::server::RtcRoomRelay relay{credentials};
    if (!relay.start(0)) {
        std::fprintf(stderr, "call_latency_bench: the room relay found no UDP port\n");
        return 1;
    }
    auto hub = std::make_unique<qv::server::CallHub>(pair.server->accounts(), *pair.realtime, credentials);
    if (!pair.signIn()) return 1;

    QElapsedTimer clock;
    clock.start();

    // ---- the yardstick: A's send to the row in B's open chat ----
    std::vector<double> rows;
    {
        LoopbackOpenChat chat(pair, clock);
        for (int i = 0; i <= messages; ++i) {  // message 0 warms up and is not counted
            const qint64 sentAt = chat.sendFromA(QStringLiteral("latency %1").arg(i));
            if (!waitFor([&] { return chat.rowAt.has_value(); }, 10'000)) {
                std::fprintf(stderr, "call_latency_bench: message %d never reached B's list\n", i);
                return 1;
            }
            if (i > 0) rows.push_back(static_cast<double>(*chat.rowAt - sentAt) / 1e6);
            pair.settle();
        }
    }

    // ---- the calls ----
    CallLatencySide sideA;
    sideA.ws = pair.clientA.get();
    sideA.userId = QString::number(pair.a.id);
    sideA.make(relay.url(), 0xff0000);
    CallLatencySide sideB;
    sideB.ws = pair.clientB.get();
    sideB.userId = QString::number(pair.b.id);
    sideB.make(relay.url(), 0x0000ff);
    // Each service asks for a pending call when it attaches; answered
    // before the first invitation, so that no call rings twice.
    waitFor([&] { return pair.realtime->framesOfType(QStringLiteral("check_pending_call")).size() == 2; }, 10'000);
    using qv::calls::CallState;
    std::vector<double> toActive, toFrame;
    for (int i = 0; i <= calls; ++i) {  // call 0 warms up and is not counted
        const qint64 startedAt = clock.nsecsElapsed();
        sideA.service->startCall(sideB.userId, 1, QStringLiteral("bob"), {});
        if (!waitFor([&] { return sideB.state() == CallState::Incoming; }, 10'000)) {
            std::fprintf(stderr, "call_latency_bench: call %d never rang\n", i);
            return 1;
        }
        sideA.showViews(sideB.userId);
        sideB.showViews(sideA.userId);
        const int framesBefore = sideB.remoteFrames;
        const qint64 acceptedAt = clock.nsecsElapsed();
        sideB.service->acceptIncoming();
        std::optional<qint64> activeAt;
        std::optional<qint64> frameAt;
        if (!waitFor(
                [&] {
                    if (!activeAt && sideA.state() == CallState::Active) activeAt = clock.nsecsElapsed();
                    if (!frameAt && sideB.remoteFrames > framesBefore) frameAt = clock.nsecsElapsed();
                    return activeAt && frameAt;
                },
                20'000)) {
            std::fprintf(stderr, "call_latency_bench: call %d: states %s %s, active %d, remote frame %d\n", i,
                         qPrintable(qv::calls::callStateName(sideA.state())),
                         qPrintable(qv::calls::callStateName(sideB.state())), bool(activeAt), bool(frameAt));
            return 1;
        }
        if (i > 0) {
            toActive.push_back(static_cast<double>(*activeAt - startedAt) / 1e6);
            toFrame.push_back(static_cast<double>(*frameAt - acceptedAt) / 1e6);
        }
        sideA.service->hangup();
        if (!waitFor(
                [&] {
                    return sideA.state() == CallState::Idle && sideB.state() == CallState::Idle &&
                           hub->calls().isEmpty();
                },
                20'000)) {
            std::fprintf(stderr, "call_latency_bench: call %d did not end\n", i);
            return 1;
        }
    }

    const double rowP50 = percentile(rows, 0.5), rowP99 = percentile(rows, 0.99);
    const double activeP50 = percentile(toActive, 0.5), activeP99 = percentile(toActive, 0.99);
    const double frameP50 = percentile(toFrame, 0.5), frameP99 = percentile(toFrame, 0.99);
    std::printf("%d messages, %d video calls (ms)                 median      p99\n", messages, calls);
    std::printf("chat: A's send to the row in B's chat list      %8.2f %8.2f\n", rowP50, rowP99);
    std::printf("call: invite to active (caller)                 %8.2f %8.2f\n", activeP50, activeP99);
    std::printf("call: accept to first remote frame (callee)     %8.2f %8.2f\n", frameP50, frameP99);
    std::printf("ratio invite-to-active / chat row               %8.2f %8.2f\n", activeP50 / rowP50,
                activeP99 / rowP99);
    std::printf("ratio accept-to-frame / chat row                %8.2f %8.2f\n", frameP50 / rowP50, frameP99 / rowP99);

    sideA.service.reset();
    sideB.service.reset();
    sideA.engine.reset();
    sideB.engine.reset();
    qv::platform::RtcVideoSinks::remove(sideA.remoteView);
    qv::platform::RtcVideoSinks::remove(sideA.localView);
    qv::platform::RtcVideoSinks::remove(sideB.remoteView);
    qv::platform::RtcVideoSinks::remove(sideB.localView);
    pair.closeClients();
    hub.reset();
    return 0;
}
