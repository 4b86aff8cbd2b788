// Benchmarks of the conversation list, on real store files:
//  - 10,000 stored conversations (10 messages each, a tenth of them groups)
//    loaded into the list controller, against a bare sqlite3 read of the
//    same rows (the columns the list reads, in the list's order); the
//    store's list query as row maps, its read straight into list items, and
//    the items and order made from row maps beside them;
//  - 1,000 "new_message" events over 300 conversations, given to the message
//    tab's page state one every 2 ms (and once all at once): the handler's
//    time per event (median, 99th percentile), the page's rebuilds per
//    second, the list model's updates (inserts, moves, removes, changes and
//    resets), the most store writes waiting at once and the row writes
//    started (those of one conversation are merged while one runs); and the
//    same paced events spread over all 10,000 conversations.
// At the end the ratios are printed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/sdk/chat_sdk.h"
#include "data/db/im_database.h"
#include "im/conversations/chat_list_controller.h"
#include "platform/fake/fake_platform.h"
#include "ratio_reporter.h"
#include "support/chat_list_parts.h"
#include "support/fake_conversation_store.h"
#include "support/fake_signed_in_user_id.h"
#include "ui/conversations/chat_list_page_state.h"
#include "ui/kit/page_services.h"

namespace {

constexpr int kConversations = 10'000;
constexpr int kMessagesEach = 10;
constexpr int kLiveConversations = 300;
constexpr int kLiveEvents = 1000;
const QString kMe = QStringLiteral("me");

// Runs a task to its end in a blocking event loop.
template <typename T>
T runTask(QCoro::Task<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    [](QCoro::Task<T> t, auto* v, std::exception_ptr* e, bool* d, QEventLoop* l) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                v->emplace(true);
            } else {
                v->emplace(co_await std::move(t));
            }
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
        l->quit();
    }(std::move(task), &value, &error, &done, &loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// One store in a temporary home and its file.
struct ListStore {
    QTemporaryDir dir;
    std::unique_ptr<qv::platform::FakePlatform> platform;
    std::unique_ptr<qv::ImDatabase> db;
    QString file;

    ListStore(int conversations, int messagesEach) {
        platform = std::make_unique<qv::platform::FakePlatform>(dir.path().toStdString());
        db = std::make_unique<qv::ImDatabase>();
        runTask(db->switchUser(kMe));
        QVariantList rows;
        for (int c = 0; c < conversations; ++c) {
            rows << QVariantMap{{"id", QStringLiteral("conv%1").arg(c)},
                                {"type", c % 10 == 0 ? 1 : 0},
                                {"peerUserId", QStringLiteral("peer%1").arg(c)},
                                {"peerUserName", QStringLiteral("Peer %1").arg(c)},
                                {"groupName", QStringLiteral("Group %1").arg(c)},
                                {"lastMessageTime", 1'700'000'000'000LL + c},
                                {"lastMessageContent", QStringLiteral("last words of %1").arg(c)},
                                {"unreadCount", c % 7},
                                {"pinned", c % 500 == 0}};
            if (rows.size() == 500) {
                runTask(db->conversations().mergeConversationList(rows));
                rows.clear();
            }
        }
        if (!rows.isEmpty()) runTask(db->conversations().mergeConversationList(rows));
        QVariantList page;
        for (int i = 0; i < conversations * messagesEach; ++i) {
            const int c = i % conversations;
            page << QVariantMap{{"id", QStringLiteral("m%1").arg(i)},
                                {"conversationId", QStringLiteral("conv%1").arg(c)},
                                {"senderId", i % 2 ? QStringLiteral("peer%1").arg(c) : kMe},
                                {"content", QStringLiteral("ordinary text of message %1").arg(i)},
                                {"contentType", 0},
                                {"seqId", i / conversations + 1},
                                {"createdAt", 1'700'000'000'000LL + i}};
            if (page.size() == 200) {
                runTask(db->messages().upsertMessages(page));
                page.clear();
            }
        }
        if (!page.isEmpty()) runTask(db->messages().upsertMessages(page));
        QDirIterator files(dir.path(), {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
        if (files.hasNext()) file = files.next();
    }
    ~ListStore() {
        db.reset();
        platform.reset();
    }
    qv::test::ChatListParts deps() {
        qv::test::ChatListParts d = qv::test::ChatListParts::over(nullptr, db.get());
        auto me = std::make_shared<qv::test::FakeSignedInUserId>();
        me->id = kMe;
        d.userId = me;
        return d;
    }
};

ListStore& bigList() {
    static ListStore* store = new ListStore(kConversations, kMessagesEach);
    return *store;
}

void BM_ControllerLoad10k(benchmark::State& state) {
    ListStore& store = bigList();
    for (auto _ : state) {
        auto controller = store.deps().make();
        runTask(controller->loadLocalConversations());
        if (controller->chats().size() != kConversations) state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(controller->chats());
        // Freeing the list is not part of its load: the previous list of a
        // reload is let go by the view's model, as it takes the new one.
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
}

void BM_StoreListQuery10k(benchmark::State& state) {
    ListStore& store = bigList();
    for (auto _ : state) {
        const QVariantList rows = runTask(store.db->conversations().getConversationList());
        if (rows.size() != kConversations) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}

// The store's read of the list straight into items (what the controller's
// load awaits), without the controller's order and bookkeeping.
void BM_StoreItemRead10k(benchmark::State& state) {
    ListStore& store = bigList();
    const qv::test::ChatListParts deps = store.deps();
    for (auto _ : state) {
        const qv::ConversationList items = runTask(deps.store->loadListItems());
        if (items.size() != kConversations) state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(items);
    }
}

// Items made from row maps already read, then put in list order (the load's
// way when the store's row maps are all it has).
void BM_ItemsAndOrder10k(benchmark::State& state) {
    ListStore& store = bigList();
    const QVariantList rows = runTask(store.db->conversations().getConversationList());
    for (auto _ : state) {
        qv::ConversationList items;
        items.reserve(rows.size());
        for (const QVariant& r : rows) items.append(qv::readConversationRow(r.toMap(), qv::RowDepth::List));
        qv::sortConversations(items);
        if (items.size() != kConversations) state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(items);
    }
}

// The columns the list reads, as a statement's column list.
std::string listColumnsSql() {
    QStringList quoted;
    for (const QString& c : qv::conversationListColumns()) quoted << QStringLiteral("\"%1\"").arg(c);
    return quoted.join(QStringLiteral(", ")).toStdString();
}

// What the engine costs alone: the columns the list reads (what its tiles
// show and its order), in list order, read into plain values over a
// connection of its own.
void BM_BareSqliteRead10k(benchmark::State& state) {
    ListStore& store = bigList();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the store file");
        return;
    }
    // Every cell in one flat array per kind: texts (short ones stay inside
    // the string) and numbers, no allocation per row.
    struct Cells {
        std::vector<std::string> texts;
        std::vector<sqlite3_int64> numbers;
    };
    const std::string sql =
        "SELECT " + listColumnsSql() + " FROM conversations ORDER BY pinned DESC, last_message_time DESC";
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        const int columns = sqlite3_column_count(s);
        Cells rows;
        rows.texts.resize(static_cast<size_t>(kConversations) * columns);
        rows.numbers.resize(static_cast<size_t>(kConversations) * columns);
        size_t at = 0;
        size_t count = 0;
        while (sqlite3_step(s) == SQLITE_ROW && count < static_cast<size_t>(kConversations)) {
            for (int i = 0; i < columns; ++i, ++at) {
                switch (sqlite3_column_type(s, i)) {
                    case SQLITE_INTEGER:
                        rows.numbers[at] = sqlite3_column_int64(s, i);
                        break;
                    case SQLITE_NULL:
                        break;
                    default:
                        rows.texts[at] = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                        break;
                }
            }
            ++count;
        }
        sqlite3_finalize(s);
        if (count != static_cast<size_t>(kConversations)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
}

// The store's own list statement (a plain read of the table, in table
// order, as the controller's load runs it), stepped over without reading
// its values: what its SQL costs, apart from turning rows into items.
void BM_BareSqliteStoreStatement10k(benchmark::State& state) {
    ListStore& store = bigList();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the store file");
        return;
    }
    const std::string sql = "SELECT " + listColumnsSql() + " FROM conversations";
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) ++rows;
        sqlite3_finalize(s);
        if (rows != kConversations) state.SkipWithError("wrong row count");
    }
    sqlite3_close(db);
}

// The figures of one run of live events.
struct LiveRun {
    std::vector<qint64> handlerNs;
    int rebuilds = 0;
    double seconds = 0;
    int inserts = 0, moves = 0, removes = 0, changes = 0, resets = 0;
    int mostWritesWaiting = 0;
    int rowWrites = 0;
};

LiveRun runLiveEvents(int spacingMs, int conversations) {
    auto store = std::make_unique<ListStore>(conversations, 1);
    qv::test::ChatListParts deps = store->deps();
    LiveRun run;
    // The row writes counted on their way to the bench's table.
    auto counting = std::make_shared<qv::test::FakeConversationStore>();
    counting->fallback = deps.conversations.store;
    counting->update = [&run, table = deps.conversations.store](QString id, QVariantMap values) {
        ++run.rowWrites;
        return table->updateConversation(std::move(id), std::move(values));
    };
    deps.conversations.store = counting;
    // The page's one controller, over the bench's store.
    struct OneChatList : qv::ui::ChatListSource {
        explicit OneChatList(qv::test::ChatListParts& deps) : deps(deps) {}
        std::unique_ptr<qv::ChatListController> createChatList() override { return deps.make(); }
        qv::test::ChatListParts& deps;
    };
    qv::ui::PageServices services;
    services.chatList = std::make_shared<OneChatList>(deps);
    {
        qv::ui::ChatListPageState page(&services);
        qv::ChatListController* controller = page.controller();
        QEventLoop settle;
        const auto ready = [&] { return !controller->isLoading() && !controller->myUserId().isEmpty(); };
        while (!ready()) settle.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        page.rebuildNow();
        auto* model = page.model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++run.inserts; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { ++run.moves; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++run.removes; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++run.changes; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++run.resets; });
        QObject::connect(&page, &qv::ui::ChatListPageState::stateChanged, [&] { ++run.rebuilds; });

        int sent = 0;
        QElapsedTimer wall;
        wall.start();
        const auto deliver = [&] {
            const int c = (sent * 7919) % conversations;  // spread over every conversation
            const QVariantMap event{{"type", "new_message"},
                                    {"data", QVariantMap{{"id", QStringLiteral("live%1").arg(sent)},
                                                         {"conversationId", QStringLiteral("conv%1").arg(c)},
                                                         {"senderId", QStringLiteral("peer%1").arg(c)},
                                                         {"senderName", QStringLiteral("Peer %1").arg(c)},
                                                         {"content", QStringLiteral("live message %1").arg(sent)},
                                                         {"contentType", 0},
                                                         {"seqId", 100 + sent},
                                                         {"createdAt", 1'800'000'000'000LL + sent}}}};
            QElapsedTimer t;
            t.start();
            controller->onWsEvent(event);
            run.handlerNs.push_back(t.nsecsElapsed());
            run.mostWritesWaiting = std::max(run.mostWritesWaiting, controller->tasksInFlight());
            ++sent;
        };
        QEventLoop loop;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pace, &QTimer::timeout, [&] {
            if (spacingMs == 0) {
                while (sent < kLiveEvents) deliver();
            } else {
                deliver();
            }
            if (sent == kLiveEvents) {
                pace.stop();
                loop.quit();
            }
        });
        pace.start(spacingMs);
        loop.exec();
        // The last rebuild and every write end before the figures are read.
        while (controller->tasksInFlight() > 0)
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QTimer::singleShot(qv::ui::ChatListPageState::kRebuildMs * 2, &loop, &QEventLoop::quit);
        loop.exec();
        run.seconds = double(wall.nsecsElapsed()) / 1e9;
    }
    return run;
}

double percentileMs(std::vector<qint64> ns, double share) {
    std::sort(ns.begin(), ns.end());
    const auto i = static_cast<size_t>(std::max(0.0, std::ceil(share * double(ns.size())) - 1));
    return double(ns[std::min(i, ns.size() - 1)]) / 1e6;
}

void reportLiveEvents(benchmark::State& state, int conversations) {
    const int spacing = int(state.range(0));
    LiveRun last;
    for (auto _ : state) last = runLiveEvents(spacing, conversations);
    state.counters["p50_ms"] = percentileMs(last.handlerNs, 0.5);
    state.counters["p99_ms"] = percentileMs(last.handlerNs, 0.99);
    state.counters["rebuilds_per_s"] = double(last.rebuilds) / last.seconds;
    state.counters["writes_waiting_max"] = last.mostWritesWaiting;
    state.counters["row_writes"] = last.rowWrites;
    state.counters["resets"] = last.resets;
    state.counters["moves"] = last.moves;
    state.counters["inserts"] = last.inserts;
    state.counters["removes"] = last.removes;
    state.SetLabel(spacing == 0 ? "all at once" : "one every 2 ms");
}

void BM_NewMessages1000Over300(benchmark::State& state) { reportLiveEvents(state, kLiveConversations); }
// The same events spread over every conversation of the full list.
void BM_NewMessages1000Over10k(benchmark::State& state) { reportLiveEvents(state, kConversations); }

BENCHMARK(BM_StoreListQuery10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControllerLoad10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreItemRead10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ItemsAndOrder10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSqliteRead10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSqliteStoreStatement10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewMessages1000Over300)->Arg(2)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewMessages1000Over10k)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double load = reporter.timeOf("BM_ControllerLoad10k");
    const double bare = reporter.timeOf("BM_BareSqliteRead10k");
    const double query = reporter.timeOf("BM_StoreListQuery10k");
    const double statement = reporter.timeOf("BM_BareSqliteStoreStatement10k");
    const double items = reporter.timeOf("BM_ItemsAndOrder10k");
    const double itemRead = reporter.timeOf("BM_StoreItemRead10k");
    if (statement > 0 && bare > 0) {
        std::printf("the store's statement stepped bare / bare sqlite3 read: %.1fx\n", statement / bare);
    }
    if (load > 0 && bare > 0) {
        std::printf("\nlist of 10,000 into the controller / bare sqlite3 read of the same rows: %.1fx\n", load / bare);
    }
    if (query > 0 && bare > 0) {
        std::printf("store's list query alone / bare sqlite3 read: %.1fx\n", query / bare);
    }
    if (itemRead > 0 && bare > 0) {
        std::printf("store's list read straight into items / bare sqlite3 read: %.1fx\n", itemRead / bare);
    }
    if (items > 0 && bare > 0) {
        std::printf("items and order alone / bare sqlite3 read: %.1fx\n", items / bare);
    }
    if (load > 0) {
        std::printf("list of 10,000 into the controller: %.1f ms (goal 20 ms: %s)\n", load,
                    load <= 20 ? "met" : "not met");
    }
    benchmark::Shutdown();
    return 0;
}
