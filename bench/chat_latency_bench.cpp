// From the send in one client to the row in the other client's chat list,
// over loopback against the local server, on the system clock. Client A
// sends 200 text messages one after another (each once the previous one
// has reached B) through its connection's send road; client B has the
// conversation open: its chat controller and list model, wired to the SDK
// as the app wires them. Per message:
//  - row: from A's send to the row inserted in B's list model;
//  - frame (the yardstick): from A's send to the "new_message" event of
//    B's connection (frame received and decoded), the same message.
// Median and 99th percentile of both and their ratios are printed. One
// message before them warms both sides up and is not counted.
//
//   bench/qv_chat_latency_bench [messages]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "account_store.h"
#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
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
#include "realtime_server.h"

namespace {

bool latencyWaitFor(const std::function<bool()>& done, int limitMs = 60'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

template <typename T>
T latencyRun(QCoro::Task<T> task) {
    std::optional<T> value;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>* v, bool* d) -> QCoro::Task<void> {
        v->emplace(co_await std::move(t));
        *d = true;
    }(std::move(task), &value, &done);
    latencyWaitFor([&] { return done; });
    return std::move(*value);
}

void latencyRunVoid(QCoro::Task<void> task) {
    bool done = false;
    [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), &done);
    latencyWaitFor([&] { return done; });
}

struct LatencyAccount {
    qint64 id = 0;
    QString token;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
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
    auto account = [&](const QString& name) {
        qv::server::UserRecord user;
        server->accounts().createUser(name, "pw-123456", name, {}, 0, {}, &user);
        return LatencyAccount{user.id, server->accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"})};
    };
    const LatencyAccount a = account("alice");
    const LatencyAccount b = account("bob");
    const QString conv = QStringLiteral("p_%1_%2").arg(a.id).arg(b.id);
    realtime->setConversationMembers(conv, {a.id, b.id});

    // B is the signed-in user of this process (its preferences and token).
    qv::PreferencesStore::backend().setString("userId", QString::number(b.id));
    qv::SecureStorage::instance().writeToken(b.token);
    auto dbA = std::make_unique<qv::ImDatabase>();
    auto dbB = std::make_unique<qv::ImDatabase>();
    latencyRunVoid(dbA->switchUser(QString::number(a.id)));
    latencyRunVoid(dbB->switchUser(QString::number(b.id)));
    // A signs in as itself, whatever the process keeps.
    auto clientA = std::make_unique<qv::WsClient>(
        dbA.get(), qv::test::FakeSessionCredentials::of(QString::number(a.id), std::optional<QString>(a.token)));
    auto clientB = std::make_unique<qv::WsClient>(dbB.get());
    bool bootedB = false;
    QObject::connect(clientB.get(), &qv::WsClient::authSuccessSignal, clientB.get(), [&] { bootedB = true; });
    clientA->setBaseUrl(realtime->url());
    clientB->setBaseUrl(realtime->url());
    if (!latencyWaitFor([&] {
            return clientA->isAuthenticated() && bootedB && !clientA->authSuccessSignalPending() &&
                   clientB->pendingPersistence() == 0;
        })) {
        std::fprintf(stderr, "chat_latency_bench: the clients did not sign in\n");
        return 1;
    }

    // Connected before the chat page subscribes, so the frame is seen first.
    QElapsedTimer clock;
    clock.start();
    QString expected;
    std::optional<qint64> frameAt;
    std::optional<qint64> rowAt;
    QObject::connect(clientB.get(), &qv::WsClient::messageEvent, clientB.get(), [&](const QVariantMap& e) {
        if (!frameAt && e.value("type").toString() == "new_message" &&
            e.value("data").toMap().value("content").toString() == expected)
            frameAt = clock.nsecsElapsed();
    });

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
    latencyRunVoid(controller->open());
    qv::ChatMessageListModel model;
    model.setController(controller.get());

    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last && !rowAt; ++row) {
            if (model.data(model.index(row), qv::ChatMessageListModel::ContentRole).toString() == expected)
                rowAt = clock.nsecsElapsed();
        }
    });

    // Message 0 warms up both sides (first statements, first frames) and is
    // not counted.
    std::vector<double> rows, frames;
    for (int i = 0; i <= count; ++i) {
        expected = QStringLiteral("latency %1").arg(i);
        frameAt.reset();
        rowAt.reset();
        qv::ChatMessageArgs args;
        args.conversationId = conv;
        args.content = expected;
        const qint64 sentAt = clock.nsecsElapsed();
        clientA->chat().send(args);
        if (!latencyWaitFor([&] { return rowAt && frameAt; }, 10'000)) {
            std::fprintf(stderr, "chat_latency_bench: message %d never reached B's list\n", i);
            return 1;
        }
        if (i > 0) {
            rows.push_back(static_cast<double>(*rowAt - sentAt) / 1e6);
            frames.push_back(static_cast<double>(*frameAt - sentAt) / 1e6);
        }
        // The acknowledgement and the store writes of both sides settle
        // before the next message, so each is measured on its own.
        latencyWaitFor([&] { return clientA->pendingPersistence() == 0 && clientB->pendingPersistence() == 0; });
    }

    const double rowP50 = percentile(rows, 0.5), rowP99 = percentile(rows, 0.99);
    const double frameP50 = percentile(frames, 0.5), frameP99 = percentile(frames, 0.99);
    std::printf("%d messages, A's send to B (ms)        median   p99\n", count);
    std::printf("row in B's chat list                    %6.2f %6.2f\n", rowP50, rowP99);
    std::printf("new_message event at B's connection     %6.2f %6.2f\n", frameP50, frameP99);
    std::printf("ratio row / event                       %6.2f %6.2f\n", rowP50 / frameP50, rowP99 / frameP99);
    std::printf("B's list holds %d rows\n", model.rowCount());

    model.setController(nullptr);
    controller->dispose();
    controller.reset();
    clientA.reset();
    clientB.reset();
    dbA.reset();
    dbB.reset();
    realtime.reset();
    server.reset();
    platform.reset();
    return 0;
}
