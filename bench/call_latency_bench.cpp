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
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "account_store.h"
#include "call_hub.h"
#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "features/calls/call_media_room.h"
#include "features/calls/call_service.h"
#include "im/api/database_conversation_store.h"
#include "im/api/database_message_store.h"
#include "im/api/group_channel.h"
#include "im/api/ws_chat_transport.h"
#include "im/chat/chat_message_controller.h"
#include "im/chat/chat_message_list_model.h"
#include "im/ws/ws_client.h"
#include "support/fake_session_credentials.h"
#include "local_server.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/rtc/gstreamer_rtc_engine.h"
#include "platform/rtc/rtc_video_sinks.h"
#include "realtime_server.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"

namespace {

bool callLatencyWaitFor(const std::function<bool()>& done, int limitMs = 60'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void callLatencyRunVoid(QCoro::Task<void> task) {
    bool done = false;
    [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), &done);
    callLatencyWaitFor([&] { return done; });
}

double callLatencyPercentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

struct CallLatencyAccount {
    qint64 id = 0;
    QString token;
};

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
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int messages = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    qv::setDebugConsolePrint([](const QString&) {});
    QTemporaryDir dir;
    qputenv("QUORVANE_HOME", dir.path().toUtf8());
    auto platform = std::make_unique<qv::platform::FakePlatform>(dir.path().toStdString());
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    qv::PreferencesBackend::instance().resetForTests();
    qv::PreferencesBackend::instance().setScope(QStringLiteral("l_"), dir.filePath("prefs.json"));

    qv::server::ServerOptions options;
    options.port = 0;
    options.passwordIterations = 1;
    options.seedDemoAccounts = false;
    auto server = std::make_unique<qv::server::LocalServer>(options);
    server->start();
    auto realtime = std::make_unique<qv::server::RealtimeServer>(server->accounts());
    realtime->start();
    qv::server::RtcCredentials credentials;
    qv::server::RtcRoomRelay relay{credentials};
    if (!relay.start(0)) {
        std::fprintf(stderr, "call_latency_bench: the room relay found no UDP port\n");
        return 1;
    }
    auto hub = std::make_unique<qv::server::CallHub>(server->accounts(), *realtime, credentials);
    auto account = [&](const QString& name) {
        qv::server::UserRecord user;
        server->accounts().createUser(name, "pw-123456", name, {}, 0, {}, &user);
        return CallLatencyAccount{user.id,
                                  server->accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"})};
    };
    const CallLatencyAccount a = account("alice");
    const CallLatencyAccount b = account("bob");
    const QString conv = QStringLiteral("p_%1_%2").arg(a.id).arg(b.id);
    realtime->setConversationMembers(conv, {a.id, b.id});

    // B is the signed-in user of this process (its preferences and token).
    qv::PreferencesStore::backend().setString("userId", QString::number(b.id));
    qv::SecureStorage::instance().writeToken(b.token);
    auto dbA = std::make_unique<qv::ImDatabase>();
    auto dbB = std::make_unique<qv::ImDatabase>();
    callLatencyRunVoid(dbA->switchUser(QString::number(a.id)));
    callLatencyRunVoid(dbB->switchUser(QString::number(b.id)));
    // A signs in as itself, whatever the process keeps.
    auto clientA = std::make_unique<qv::WsClient>(
        dbA.get(), qv::test::FakeSessionCredentials::of(QString::number(a.id), std::optional<QString>(a.token)));
    auto clientB = std::make_unique<qv::WsClient>(dbB.get());
    bool bootedB = false;
    QObject::connect(clientB.get(), &qv::WsClient::authSuccessSignal, clientB.get(), [&] { bootedB = true; });
    clientA->setBaseUrl(realtime->url());
    clientB->setBaseUrl(realtime->url());
    if (!callLatencyWaitFor([&] {
            return clientA->isAuthenticated() && bootedB && !clientA->authSuccessSignalPending() &&
                   clientB->pendingPersistence() == 0;
        })) {
        std::fprintf(stderr, "call_latency_bench: the clients did not sign in\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();

    // ---- the yardstick: A's send to the row in B's open chat ----
    // B's chat over its store and connection, as a page of the app makes it;
    // a one-to-one chat, so no group channel or member store, and no media.
    auto controller = std::make_unique<qv::ChatMessageController>(
        qv::ChatOpenRequest{{{"id", conv}, {"type", 0}, {"peerUserId", QString::number(a.id)}, {"isFriend", true}},
                            std::nullopt,
                            false},
        qv::ChatServices{.conversations = std::make_shared<qv::DatabaseConversationStore>(*dbB),
                         .media = qv::ChatMediaTools::none(),
                         .groups = std::make_shared<qv::NoGroupChannel>(),
                         .groupStore = std::make_shared<qv::NoGroupStore>(),
                         .transport = std::make_shared<qv::WsChatTransport>(*clientB),
                         .messages = std::make_shared<qv::DatabaseMessageStore>(*dbB)});
    callLatencyRunVoid(controller->open());
    qv::ChatMessageListModel model;
    model.setController(controller.get());
    QString expected;
    std::optional<qint64> rowAt;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last && !rowAt; ++row) {
            if (model.data(model.index(row), qv::ChatMessageListModel::ContentRole).toString() == expected)
                rowAt = clock.nsecsElapsed();
        }
    });
    std::vector<double> rows;
    for (int i = 0; i <= messages; ++i) {  // message 0 warms up and is not counted
        expected = QStringLiteral("latency %1").arg(i);
        rowAt.reset();
        qv::ChatMessageArgs args;
        args.conversationId = conv;
        args.content = expected;
        const qint64 sentAt = clock.nsecsElapsed();
        clientA->chat().send(args);
        if (!callLatencyWaitFor([&] { return rowAt.has_value(); }, 10'000)) {
            std::fprintf(stderr, "call_latency_bench: message %d never reached B's list\n", i);
            return 1;
        }
        if (i > 0) rows.push_back(static_cast<double>(*rowAt - sentAt) / 1e6);
        callLatencyWaitFor([&] { return clientA->pendingPersistence() == 0 && clientB->pendingPersistence() == 0; });
    }
    model.setController(nullptr);
    controller->dispose();
    controller.reset();

    // ---- the calls ----
    CallLatencySide sideA;
    sideA.ws = clientA.get();
    sideA.userId = QString::number(a.id);
    sideA.make(relay.url(), 0xff0000);
    CallLatencySide sideB;
    sideB.ws = clientB.get();
    sideB.userId = QString::number(b.id);
    sideB.make(relay.url(), 0x0000ff);
    // Each service asks for a pending call when it attaches; answered
    // before the first invitation, so that no call rings twice.
    callLatencyWaitFor([&] { return realtime->framesOfType(QStringLiteral("check_pending_call")).size() == 2; },
                       10'000);
    using qv::calls::CallState;
    std::vector<double> toActive, toFrame;
    for (int i = 0; i <= calls; ++i) {  // call 0 warms up and is not counted
        const qint64 startedAt = clock.nsecsElapsed();
        sideA.service->startCall(sideB.userId, 1, QStringLiteral("bob"), {});
        if (!callLatencyWaitFor([&] { return sideB.state() == CallState::Incoming; }, 10'000)) {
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
        if (!callLatencyWaitFor(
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
        if (!callLatencyWaitFor(
                [&] {
                    return sideA.state() == CallState::Idle && sideB.state() == CallState::Idle &&
                           hub->calls().isEmpty();
                },
                20'000)) {
            std::fprintf(stderr, "call_latency_bench: call %d did not end\n", i);
            return 1;
        }
    }

    const double rowP50 = callLatencyPercentile(rows, 0.5), rowP99 = callLatencyPercentile(rows, 0.99);
    const double activeP50 = callLatencyPercentile(toActive, 0.5), activeP99 = callLatencyPercentile(toActive, 0.99);
    const double frameP50 = callLatencyPercentile(toFrame, 0.5), frameP99 = callLatencyPercentile(toFrame, 0.99);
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
    clientA.reset();
    clientB.reset();
    dbA.reset();
    dbB.reset();
    hub.reset();
    realtime.reset();
    server.reset();
    platform.reset();
    return 0;
}
