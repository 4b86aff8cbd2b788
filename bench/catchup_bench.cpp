// The offline catch-up of the sync engine against the local server on
// loopback, on the system clock:
//  - catch-up: B is offline while A sends N messages into their one-to-one
//    conversation; B connects and the time until B's store holds all of them
//    is measured (conversation list, private sync queue paging with its
//    500 ms spacing, store writes);
//  - baseline: B is online and the server pushes N "new_message" frames into
//    one conversation; the time until B's store holds all of them.
// Each is run several times; the medians and their ratio are printed.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "account_store.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"
#include "im/ws/ws_client.h"
#include "support/fake_session_credentials.h"
#include "local_server.h"
#include "platform/fake/fake_platform.h"
#include "realtime_server.h"

namespace {

// Both measurements divide by this count. The catch-up run waits for one row more, because B
// already holds a greeting before it goes offline.
constexpr int kMessages = 1000;
constexpr int kRuns = 5;

// Polls the condition while running the Qt event loop in slices of at most 5 ms, so the clients
// and servers living on this thread can progress. The condition is tested before the clock, so one
// that already holds succeeds at once. It may itself run the loop: settledB() does, through
// runTask(), and the time limit is only looked at between two such calls.
bool waitFor(const std::function<bool()>& done, int limitMs = 60'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

template <typename T>
T runTask(QCoro::Task<T> task) {
    // These locals are written by the coroutine below through pointers, so they have to stay alive
    // until it has finished; the wait keeps this frame in place meanwhile.
    std::optional<T> value;
    bool done = false;
    // The lambda captures nothing and takes everything as parameters: a coroutine's parameters
    // live in its own frame, whereas captures would die with the temporary lambda at the end of
    // this statement.
    [](QCoro::Task<T> t, std::optional<T>* v, bool* d) -> QCoro::Task<void> {
        v->emplace(co_await std::move(t));
        *d = true;
    }(std::move(task), &value, &done);
    waitFor([&] { return done; });
    return std::move(*value);
}

// The same bridge from coroutine to blocking call as runTask(), with only the flag to report,
// since there is no value to hand back.
void runVoid(QCoro::Task<void> task) {
    bool done = false;
    [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), &done);
    waitFor([&] { return done; });
}

struct Account {
    qint64 id = 0;
    QString token;
};

// One server, two accounts, two clients with their own store files.
struct World {
    // Declared first and so destroyed last: the folder is removed only after the destructor's body
    // has let go of the stores and servers.
    QTemporaryDir dir;
    std::unique_ptr<qv::platform::FakePlatform> platform;
    std::unique_ptr<qv::server::LocalServer> server;
    std::unique_ptr<qv::server::RealtimeServer> realtime;
    Account a, b;
    std::unique_ptr<qv::ImDatabase> dbA, dbB;
    std::unique_ptr<qv::WsClient> clientA, clientB;
    QString conv;

    World() {
        qputenv("QUORVANE_HOME", dir.path().toUtf8());
        platform = std::make_unique<qv::platform::FakePlatform>(dir.path().toStdString());
        // The preferences backend is one instance for the whole process, while each run builds a
        // new World; it is reset, then pointed at this World's own folder.
        qv::PreferencesBackend::instance().resetForTests();
        qv::PreferencesBackend::instance().setScope(QStringLiteral("b_"), dir.filePath("prefs.json"));
        qv::server::ServerOptions options;
        // Port 0 lets the system choose a free port; the clients later take the address from the
        // running real-time server.
        options.port = 0;
        options.passwordIterations = 1;
        options.seedDemoAccounts = false;
        server = std::make_unique<qv::server::LocalServer>(options);
        server->start();
        realtime = std::make_unique<qv::server::RealtimeServer>(server->accounts());
        realtime->start();
        a = account("alice");
        b = account("bob");
        // Built from both ids, so the accounts must exist first: ids 1 and 2 give "p_1_2".
        conv = QStringLiteral("p_%1_%2").arg(a.id).arg(b.id);
        realtime->setConversationMembers(conv, {a.id, b.id});
        dbA = std::make_unique<qv::ImDatabase>();
        dbB = std::make_unique<qv::ImDatabase>();
        // Each store is switched to its user, and the switch awaited, before a client is built on
        // it.
        runVoid(dbA->switchUser(QString::number(a.id)));
        runVoid(dbB->switchUser(QString::number(b.id)));
        clientA = client(dbA.get(), a);
        clientB = client(dbB.get(), b);
    }
    // Users go before what they use: the clients hold plain pointers to the stores, and the
    // real-time server was built on the local server's accounts.
    ~World() {
        clientA.reset();
        clientB.reset();
        dbA.reset();
        dbB.reset();
        realtime.reset();
        server.reset();
        platform.reset();
    }
    Account account(const QString& name) {
        qv::server::UserRecord user;
        server->accounts().createUser(name, "pw-123456", name, {}, 0, {}, &user);
        return {user.id, server->accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"})};
    }
    static std::unique_ptr<qv::WsClient> client(qv::ImDatabase* db, const Account& account) {
        return std::make_unique<qv::WsClient>(
            db,
            qv::test::FakeSessionCredentials::of(QString::number(account.id), std::optional<QString>(account.token)));
    }
    qint64 countB() { return runTask(dbB->messages().countMessages()); }
    // Pending writes are checked first, so the store is not queried while some are outstanding.
    // Both parts are needed: an idle client may simply not have received everything yet.
    bool settledB(qint64 n) { return clientB->pendingPersistence() == 0 && countB() >= n; }
};

// Takes a copy, so the caller's order survives the sort. The list must not be empty; five runs
// give index 2, the middle one, and an even count gives the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Messages per second of the offline catch-up.
double catchUpRun() {
    World w;
    w.clientA->setBaseUrl(w.realtime->url());
    w.clientB->setBaseUrl(w.realtime->url());
    waitFor([&] { return w.clientA->isAuthenticated() && w.clientB->isAuthenticated(); });
    waitFor([&] { return !w.clientA->authSuccessSignalPending() && !w.clientB->authSuccessSignalPending(); });
    qv::ChatMessageArgs hello;
    hello.conversationId = w.conv;
    hello.content = "hello";
    w.clientA->chat().send(hello);
    // The greeting reaches B while it is online, so the conversation is already in B's store
    // before the disconnection.
    waitFor([&] { return w.settledB(1); });
    w.clientB->disconnect();
    for (int i = 1; i <= kMessages; ++i) {
        qv::ChatMessageArgs args;
        args.conversationId = w.conv;
        args.content = QStringLiteral("m%1").arg(i);
        w.clientA->chat().send(args);
    }
    // The server must hold all 1,001 messages before the clock starts, which keeps A's sending
    // time out of the figure.
    waitFor([&] { return w.realtime->storedMessages(w.conv).size() == kMessages + 1; });
    QElapsedTimer timer;
    timer.start();
    w.clientB->reset();
    // Started without being awaited; the wait below drives it, so connecting and signing in count
    // towards the measured time.
    qv::spawn(w.clientB->connect(), QStringLiteral("bench connect"));
    if (!waitFor([&] { return w.settledB(kMessages + 1); })) {
        std::fprintf(stderr, "catch-up did not complete\n");
        return 0;
    }
    // Messages per second from milliseconds: 1,000 messages in 2,500 ms give 400. The lower bound
    // of 1 ms avoids a division by zero.
    return kMessages * 1000.0 / std::max<qint64>(timer.elapsed(), 1);
}

// Messages per second of pushed "new_message" frames into one conversation.
double ingestRun() {
    World w;
    // Only B is given an address here: the server itself pushes the frames, in A's name.
    w.clientB->setBaseUrl(w.realtime->url());
    waitFor([&] { return w.clientB->isAuthenticated() && !w.clientB->authSuccessSignalPending(); });
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= kMessages; ++i) {
        // Id, sequence number and creation time all differ from frame to frame, the latter two
        // rising by one each time, so no frame repeats another.
        w.realtime->pushEvent(w.b.id, {{"type", "new_message"},
                                       {"data", QVariantMap{{"id", QStringLiteral("push-%1").arg(i)},
                                                            {"conversationId", w.conv},
                                                            {"senderId", QString::number(w.a.id)},
                                                            {"content", QStringLiteral("m%1").arg(i)},
                                                            {"contentType", 0},
                                                            {"seqId", i},
                                                            {"createdAt", qint64(1'700'000'000'000) + i}}}});
    }
    if (!waitFor([&] { return w.settledB(kMessages); })) {
        std::fprintf(stderr, "ingest did not complete\n");
        return 0;
    }
    return kMessages * 1000.0 / std::max<qint64>(timer.elapsed(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qv::setDebugConsolePrint([](const QString&) {});
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    std::vector<double> catchUp, ingest;
    for (int i = 0; i < kRuns; ++i) {
        // The two measurements alternate, each in a fresh World, so a gradual change in the
        // machine's load touches both.
        ingest.push_back(ingestRun());
        catchUp.push_back(catchUpRun());
        std::printf("run %d: ingest %.0f msg/s, catch-up %.0f msg/s\n", i + 1, ingest.back(), catchUp.back());
        std::fflush(stdout);
    }
    const double c = median(catchUp);
    const double n = median(ingest);
    std::printf("\nmedian of %d runs, %d messages each\n", kRuns, kMessages);
    std::printf("single-conversation ingest of pushed new_message frames: %.0f messages/s\n", n);
    std::printf("offline catch-up until the store is complete:          %.0f messages/s\n", c);
    // A ratio of the two medians, not a median of per-run ratios: 400 against 2,000 messages/s
    // prints 0.20. A timed-out run counts as 0, so three of them make the ingest median 0, which
    // the guard catches.
    std::printf("catch-up ratio (catch-up rate / ingest rate): %.2f\n", n > 0 ? c / n : 0.0);
    return 0;
}
