// Benchmarks of the local database on real files:
//  - ingest of 100,000 messages in pages of 200 through the message upsert,
//    against a raw sqlite3 batch insert of the same rows (same file settings);
//  - the conversation list of 10,000 conversations;
//  - a window of 50 messages at a random position in a conversation of
//    100,000 messages;
//  - local search over 100,000 messages.
// Every store write includes its hop to the database thread and back; the
// window is read where its caller is, against a bare prepared query of the
// same windows.
// At the end the ratio raw / upsert of the ingest is printed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/sdk/chat_sdk.h"
#include "ratio_reporter.h"
#include "data/db/im_database.h"
#include "data/db/message_dao.h"
#include "platform/fake/fake_platform.h"

namespace {

constexpr int kMessages = 100'000;
constexpr int kPage = 200;
constexpr int kConversations = 10'000;

// Runs a task to its end in a blocking event loop (no polling, so the
// waiting thread takes no CPU from the database thread).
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

QVariantMap message(int i, const QString& conv, int seq) {
    return {{QStringLiteral("id"), QStringLiteral("m%1").arg(i)},
            {QStringLiteral("conversationId"), conv},
            {QStringLiteral("senderId"), i % 2 ? QStringLiteral("peer") : QStringLiteral("me")},
            {QStringLiteral("content"),
             (i % 100 == 0 ? QStringLiteral("needle in message %1") : QStringLiteral("ordinary text of message %1"))
                 .arg(i)},
            {QStringLiteral("contentType"), 0},
            {QStringLiteral("seqId"), seq},
            {QStringLiteral("createdAt"), 1'700'000'000'000LL + i}};
}

// One store in a temporary home, user "bench".
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<qv::platform::FakePlatform> platform;
    std::unique_ptr<qv::ImDatabase> db;

    explicit Store(const QString& user = QStringLiteral("bench")) {
        platform = std::make_unique<qv::platform::FakePlatform>(dir.path().toStdString());
        db = std::make_unique<qv::ImDatabase>();
        runTask(db->switchUser(user));
    }
    ~Store() {
        db.reset();
        platform.reset();
    }
};

// CPU time of the whole process (every thread, the database thread's
// included), in milliseconds: a wall time on a loaded disk is mostly the
// log's syncs, which the two ingests share.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

QList<QVariantList> ingestPages(const QString& conv) {
    QList<QVariantList> pages;
    for (int start = 0; start < kMessages; start += kPage) {
        QVariantList page;
        for (int i = start; i < start + kPage; ++i) page << message(i, conv, i + 1);
        pages << page;
    }
    return pages;
}

void BM_IngestUpsert(benchmark::State& state) {
    const QList<QVariantList> pages = ingestPages(QStringLiteral("c"));
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        const double cpuBefore = processCpuMs();
        for (const QVariantList& page : pages) runTask(store->db->messages().upsertMessages(page));
        cpu += processCpuMs() - cpuBefore;
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["process_cpu_ms"] = cpu / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The same rows, bound from prepared values, with the same table, indexes
// and file settings (the store's connection settings, its checkpoint every
// 64 pages of log included), one transaction per page: what the engine
// costs alone. A second run takes the engine's default checkpoint instead.
void BM_IngestRawSqlite(benchmark::State& state) {
    struct Row {
        QByteArray id, conv, sender, content;
        qint64 type, seq, created;
    };
    // 0: the store's checkpoint every 64 pages of log; 1: the engine's
    // default of 1000, for what those checkpoints cost.
    const bool storeCheckpoints = state.range(0) == 0;
    double cpu = 0;
    std::vector<Row> rows;
    for (int i = 0; i < kMessages; ++i) {
        const QVariantMap m = message(i, QStringLiteral("c"), i + 1);
        rows.push_back({m.value("id").toString().toUtf8(), m.value("conversationId").toString().toUtf8(),
                        m.value("senderId").toString().toUtf8(), m.value("content").toString().toUtf8(), 0,
                        m.value("seqId").toLongLong(), m.value("createdAt").toLongLong()});
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        check(sqlite3_open(dir.filePath(QStringLiteral("raw.db")).toUtf8().constData(), &db), db);
        check(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; PRAGMA cache_size=-2000; "
                           "PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=1048576;",
                           nullptr, nullptr, nullptr),
              db);
        check(sqlite3_exec(db, storeCheckpoints ? "PRAGMA wal_autocheckpoint=64;" : "PRAGMA wal_autocheckpoint=1000;",
                           nullptr, nullptr, nullptr),
              db);
        check(sqlite3_exec(db,
                           "CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, "
                           "sender_id TEXT NOT NULL, "
                           "content TEXT NOT NULL DEFAULT '', content_type INTEGER NOT NULL DEFAULT 0, "
                           "seq_id INTEGER NOT NULL "
                           "DEFAULT 0, is_recalled INTEGER NOT NULL DEFAULT 0, is_deleted INTEGER NOT NULL "
                           "DEFAULT 0, "
                           "created_at INTEGER NOT NULL DEFAULT 0, reply_to_json TEXT);"
                           "CREATE INDEX idx_msg_conv ON messages(conversation_id);"
                           "CREATE INDEX idx_msg_seq ON messages(conversation_id, seq_id DESC);"
                           "CREATE INDEX idx_msg_time ON messages(created_at DESC);",
                           nullptr, nullptr, nullptr),
              db);
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO messages (id, conversation_id, sender_id, content, "
                                 "content_type, seq_id, "
                                 "is_recalled, is_deleted, created_at, reply_to_json) VALUES (?, "
                                 "?, ?, ?, ?, ?, 0, 0, ?, NULL)",
                                 -1, &insert, nullptr),
              db);
        state.ResumeTiming();
        const double cpuBefore = processCpuMs();
        for (int start = 0; start < kMessages; start += kPage) {
            check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            for (int i = start; i < start + kPage; ++i) {
                const Row& r = rows[static_cast<size_t>(i)];
                sqlite3_bind_text(insert, 1, r.id.constData(), static_cast<int>(r.id.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, r.conv.constData(), static_cast<int>(r.conv.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 3, r.sender.constData(), static_cast<int>(r.sender.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 4, r.content.constData(), static_cast<int>(r.content.size()), SQLITE_STATIC);
                sqlite3_bind_int64(insert, 5, r.type);
                sqlite3_bind_int64(insert, 6, r.seq);
                sqlite3_bind_int64(insert, 7, r.created);
                check(sqlite3_step(insert), db);
                sqlite3_reset(insert);
            }
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
        cpu += processCpuMs() - cpuBefore;
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["process_cpu_ms"] = cpu / double(state.iterations());
    state.SetLabel(storeCheckpoints ? "the store's settings" : "the engine's default checkpoint");
}

// Fixtures shared by the read benchmarks, made on first use and removed
// (with their folders) at the end of the run.
std::vector<std::unique_ptr<Store>>& fixtures() {
    static std::vector<std::unique_ptr<Store>> all;
    return all;
}

// 10,000 conversations with 10 messages each, a tenth of them groups.
Store& listStore() {
    static Store* store = [] {
        auto* s = fixtures().emplace_back(std::make_unique<Store>(QStringLiteral("list"))).get();
        QVariantList conversations;
        for (int c = 0; c < kConversations; ++c) {
            conversations << QVariantMap{{QStringLiteral("id"), QStringLiteral("conv%1").arg(c)},
                                         {QStringLiteral("type"), c % 10 == 0 ? 1 : 0},
                                         {QStringLiteral("peerUserName"), QStringLiteral("Peer %1").arg(c)},
                                         {QStringLiteral("groupName"), QStringLiteral("Group %1").arg(c)},
                                         {QStringLiteral("lastMessageTime"), 1'700'000'000'000LL + c},
                                         {QStringLiteral("pinned"), c % 500 == 0}};
        }
        for (int start = 0; start < kConversations; start += 500) {
            runTask(s->db->conversations().mergeConversationList(conversations.mid(start, 500)));
        }
        QVariantList page;
        for (int i = 0; i < kConversations * 10; ++i) {
            page << message(i, QStringLiteral("conv%1").arg(i % kConversations), i / kConversations + 1);
            if (page.size() == kPage) {
                runTask(s->db->messages().upsertMessages(page));
                page.clear();
            }
        }
        return s;
    }();
    return *store;
}

void BM_ConversationList10k(benchmark::State& state) {
    Store& store = listStore();
    for (auto _ : state) {
        const QVariantList rows = runTask(store.db->conversations().getConversationList());
        if (rows.size() != kConversations) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}

// One conversation of 100,000 messages.
Store& bigStore() {
    static Store* store = [] {
        auto* s = fixtures().emplace_back(std::make_unique<Store>(QStringLiteral("big"))).get();
        for (const QVariantList& page : ingestPages(QStringLiteral("big")))
            runTask(s->db->messages().upsertMessages(page));
        return s;
    }();
    return *store;
}

void BM_Window50AtRandomPosition(benchmark::State& state) {
    Store& store = bigStore();
    QRandomGenerator random(7);
    for (auto _ : state) {
        const qint64 before = random.bounded(51, kMessages);
        const QVariantList rows = runTask(store.db->messages().queryMessagesBySeq(
            QStringLiteral("big"), {.after = 0, .before = before, .atLeast = std::nullopt, .limit = 50}));
        if (rows.size() != 50) state.SkipWithError("wrong window size");
        benchmark::DoNotOptimize(rows);
    }
}

// The same windows with the engine alone, on the caller's thread: the
// store's statement text, prepared once, on a connection of its own to the
// same file. Argument 0: each row read into a map of its columns, the
// answer the store gives; 1: the columns only read, no row built.
void BM_Window50BarePrepared(benchmark::State& state) {
    Store& store = bigStore();
    const QByteArray path = runTask(store.db->getDatabase())->path().toUtf8();
    const bool maps = state.range(0) == 0;
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    sqlite3_stmt* window = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT * FROM messages WHERE conversation_id = ? AND is_deleted = 0 "
                             "AND seq_id < ? ORDER BY seq_id DESC LIMIT ?",
                             -1, &window, nullptr),
          db);
    const int columns = sqlite3_column_count(window);
    // The columns in key order, so that each map is built by appending.
    std::vector<std::pair<QString, int>> layout;
    for (int i = 0; i < columns; ++i) layout.emplace_back(QString::fromUtf8(sqlite3_column_name(window, i)), i);
    std::sort(layout.begin(), layout.end());
    QRandomGenerator random(7);
    for (auto _ : state) {
        const qint64 before = random.bounded(51, kMessages);
        sqlite3_bind_text(window, 1, "big", 3, SQLITE_STATIC);
        sqlite3_bind_int64(window, 2, before);
        sqlite3_bind_int64(window, 3, 50);
        QVariantList rows;
        qint64 cells = 0;
        while (sqlite3_step(window) == SQLITE_ROW) {
            if (!maps) {
                for (int i = 0; i < columns; ++i) {
                    if (sqlite3_column_type(window, i) == SQLITE_TEXT)
                        cells += sqlite3_column_bytes(window, i);
                    else
                        cells += sqlite3_column_int64(window, i);
                }
                ++cells;
                continue;
            }
            QVariantMap row;
            for (const auto& [name, i] : layout) {
                switch (sqlite3_column_type(window, i)) {
                    case SQLITE_INTEGER:
                        row.insert(row.cend(), name, QVariant(qint64(sqlite3_column_int64(window, i))));
                        break;
                    case SQLITE_TEXT:
                        row.insert(row.cend(), name,
                                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(window, i)),
                                                     sqlite3_column_bytes(window, i)));
                        break;
                    default:
                        row.insert(row.cend(), name, QVariant());
                }
            }
            rows.append(row);
        }
        sqlite3_reset(window);
        if (maps && rows.size() != 50) state.SkipWithError("wrong window size");
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(cells);
    }
    sqlite3_finalize(window);
    sqlite3_close(db);
    state.SetLabel(maps ? "rows as maps of their columns" : "columns read, no row built");
}

void BM_Search100k(benchmark::State& state) {
    Store& store = bigStore();
    const QString keyword = state.range(0) == 0 ? QStringLiteral("needle") : QStringLiteral("absent keyword");
    for (auto _ : state) {
        const QVariantList rows = runTask(store.db->messages().searchMessages(keyword));
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(state.range(0) == 0 ? "keyword in 1% of messages, 60 newest" : "keyword absent: full scan");
}

// Wall time throughout: the store's work happens on its own thread.
BENCHMARK(BM_IngestUpsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IngestRawSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ConversationList10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window50AtRandomPosition)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Window50BarePrepared)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Search100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double upsert = reporter.timeOf("BM_IngestUpsert/iterations:3/real_time");
    const double raw = reporter.timeOf("BM_IngestRawSqlite/0/iterations:3/real_time");
    const double rawDefault = reporter.timeOf("BM_IngestRawSqlite/1/iterations:3/real_time");
    if (upsert > 0 && raw > 0 && rawDefault > 0) {
        std::printf(
            "\ningest ratio (raw sqlite3 time / store upsert time): %.2f (goal >= 0.60); against "
            "the raw insert with the engine's default checkpoint: %.2f\n",
            raw / upsert, rawDefault / upsert);
    }
    const double window = reporter.timeOf("BM_Window50AtRandomPosition/real_time");
    const double bareMaps = reporter.timeOf("BM_Window50BarePrepared/0/real_time");
    const double bareColumns = reporter.timeOf("BM_Window50BarePrepared/1/real_time");
    if (window > 0 && bareMaps > 0 && bareColumns > 0) {
        std::printf(
            "window ratio (store window / bare prepared query): %.2f against rows as maps, %.2f "
            "against columns alone (goal <= 2, and <= 200 us)\n",
            window / bareMaps, window / bareColumns);
    }
    fixtures().clear();
    benchmark::Shutdown();
    return 0;
}
