// Inbound message ingest, end to end on loopback: the local server pushes
// "new_message" frames of one conversation to a signed-in client, and the
// clock stops when every message is a committed row and every seq has been
// acknowledged back to the server. The baseline, measured in the same run,
// is the store alone: the same messages upserted one at a time, as the frame
// path writes them (each write with its hop to the database thread).
// At the end the ratio socket / store is printed.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "account_store.h"
#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "im/ws/ws_client.h"
#include "local_server.h"
#include "platform/fake/fake_platform.h"
#include "ratio_reporter.h"
#include "realtime_server.h"

namespace {

// Both benchmarks handle this many messages per iteration, so the ratio of their times printed by
// main also holds per message.
constexpr int kMessages = 3'000;

// The condition is tried before the clock, so one that already holds gives true whatever the
// limit. The limit is checked only between turns of the loop, so a long turn can overrun it.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The result travels through an optional on this stack frame, filled by a wrapper coroutine while
// waitFor turns the loop. T cannot be void, which an optional cannot hold; runVoid takes those
// tasks.
template <typename T>
T runTask(QCoro::Task<T> task) {
    std::optional<T> value;
    // The lambda captures nothing: task and pointer go in as parameters, which live in the
    // coroutine frame, whereas captures would stay in the lambda object.
    auto body = [](QCoro::Task<T> t, std::optional<T>* v) -> QCoro::Task<void> { v->emplace(co_await std::move(t)); };
    qv::spawn(body(std::move(task), &value), QStringLiteral("bench task"));
    waitFor([&] { return value.has_value(); }, 600'000);
    return std::move(*value);
}

void runVoid(QCoro::Task<void> task) {
    bool done = false;
    auto body = [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    };
    qv::spawn(body(std::move(task), &done), QStringLiteral("bench task"));
    waitFor([&] { return done; }, 600'000);
}

// The id carries the round as well as the seq, so later rounds add rows instead of updating
// earlier ones: round 2, seq 7 gives "r2-m7". The final row count depends on this.
QVariantMap message(const QString& conv, int seq, int round) {
    return {{"id", QStringLiteral("r%1-m%2").arg(round).arg(seq)},
            {"conversationId", conv},
            {"seqId", seq},
            {"senderId", "peer"},
            {"content", QStringLiteral("ordinary text of message %1").arg(seq)},
            {"contentType", 0},
            {"createdAt", 1'700'000'000'000LL + seq}};
}

// A temporary home with the SDK set up and one user's store.
struct Home {
    Home() {
        qputenv("QUORVANE_HOME", dir.path().toUtf8());
        platform = std::make_unique<qv::platform::FakePlatform>(dir.path().toStdString());
        qv::ChatSdk::initialize(qv::SdkConfiguration{});
        qv::PreferencesBackend::instance().resetForTests();
        qv::PreferencesBackend::instance().setScope(QStringLiteral("b_"), dir.filePath(QStringLiteral("prefs.json")));
    }
    // This body runs before the members are destroyed, so preferences and SDK are reset while the
    // platform and the folder still exist.
    ~Home() {
        qv::PreferencesBackend::instance().resetForTests();
        qv::ChatSdk::resetForTests();
    }
    // Declared first and so destroyed last: the platform is built on this path.
    QTemporaryDir dir;
    std::unique_ptr<qv::platform::FakePlatform> platform;
};

// Counts acknowledgements over all frames the server lists, single and batched: two message_ack
// frames and one batch_ack with 5 entries give 7. It counts entries, not distinct seqs, and
// callers compare two readings.
qint64 ackedSeqs(qv::server::RealtimeServer& realtime) {
    qint64 total = 0;
    for (const auto& frame : realtime.framesOfType(QStringLiteral("message_ack")))
        total += frame.event.isEmpty() ? 0 : 1;
    for (const auto& frame : realtime.framesOfType(QStringLiteral("batch_ack")))
        total += frame.event.value("acks").toList().size();
    return total;
}

void BM_SocketToCommittedRowAndAck(benchmark::State& state) {
    Home home;
    qv::server::ServerOptions options;
    options.port = 0;
    options.passwordIterations = 1;
    options.seedDemoAccounts = false;
    qv::server::LocalServer server(options);
    QString error;
    if (!server.start(&error)) {
        state.SkipWithError("server did not start");
        return;
    }
    qv::server::RealtimeServer realtime(server.accounts());
    if (!realtime.start()) {
        state.SkipWithError("real-time side did not start");
        return;
    }
    qv::server::UserRecord user;
    server.accounts().createUser("bench", "pw-123456", "bench", {}, 0, {}, &user);
    const QString token = server.accounts().createSession(user.id, {"dev", "dev", "linux", "1.0+1"});
    // The client below is handed only the database and an address, so the user id and token are
    // put in place before it is made.
    qv::PreferencesStore::backend().setString("userId", QString::number(user.id));
    qv::SecureStorage::instance().writeToken(token);

    qv::ImDatabase db;
    runVoid(db.switchUser(QString::number(user.id)));
    qv::WsClient client(&db);
    client.setBaseUrl(realtime.url());
    // Sign-in is awaited here, ahead of the loop, so that it stays out of the measured time.
    if (!waitFor([&] { return client.isAuthenticated(); }, 10'000)) {
        state.SkipWithError("client did not authenticate");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        const QString conv = QStringLiteral("c%1").arg(round);
        // Acknowledgements of earlier rounds are still counted, so each round measures from its
        // own starting point.
        const qint64 ackedBefore = ackedSeqs(realtime);
        for (int seq = 1; seq <= kMessages; ++seq)
            realtime.pushEvent(user.id, {{"type", "new_message"}, {"data", message(conv, seq, round)}});
        // Both conditions are needed: nothing is pending before the first frame arrives either,
        // and the acknowledgement count rules that moment out. The frames are walked only once
        // nothing is pending.
        const bool complete =
            waitFor([&] { return client.pendingPersistence() == 0 && ackedSeqs(realtime) - ackedBefore >= kMessages; },
                    600'000);
        if (!complete) {
            state.SkipWithError("not every message was stored and acknowledged");
            return;
        }
    }
    // The home is new, so the table should hold just this run's rows: 3 iterations of 3,000 make
    // 9,000.
    if (runTask(db.messages().countMessages()) != qint64(state.iterations()) * kMessages)
        state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// Each upsert carries a list of one and is awaited before the next starts, so no two messages
// share a call.
void BM_StoreUpsertOneAtATime(benchmark::State& state) {
    Home home;
    qv::ImDatabase db;
    runVoid(db.switchUser(QStringLiteral("bench")));
    int round = 0;
    for (auto _ : state) {
        ++round;
        const QString conv = QStringLiteral("c%1").arg(round);
        for (int seq = 1; seq <= kMessages; ++seq)
            runVoid(db.messages().upsertMessages(QVariantList{message(conv, seq, round)}));
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// The iteration count and real-time setting become part of the reported name, so a change here
// must be matched in the names main looks up.
BENCHMARK(BM_SocketToCommittedRowAndAck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreUpsertOneAtATime)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double socket = reporter.timeOf("BM_SocketToCommittedRowAndAck/iterations:3/real_time");
    const double store = reporter.timeOf("BM_StoreUpsertOneAtATime/iterations:3/real_time");
    // Both times must be positive, as each is a divisor once. With 600 ms for the socket and 300
    // ms for the store, the line shows 2.00 and a rate ratio of 0.50.
    if (socket > 0 && store > 0) {
        std::printf("\nsocket-to-row-and-ack time / store-upsert time: %.2f (%d messages; rate ratio %.2f)\n",
                    socket / store, kMessages, store / socket);
    }
    benchmark::Shutdown();
    return 0;
}
