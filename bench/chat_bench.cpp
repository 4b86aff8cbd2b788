// The chat screen's list, each figure against a baseline of the same run:
//  - a window of 50 messages at a random seq of a conversation of 100,000,
//    through the store as the chat page asks for it, against a bare
//    prepared sqlite3 query of the same window on the store's connection;
//    split into the hand-over to the database thread and back, and the
//    statement with its rows made into maps; and the same road with the
//    statement prepared on every call;
//  - merging a page of 100 older messages (and one pushed message) into a
//    list of 5,000 entries with the chat's own merge over its ChatMessage
//    records, against the same rules over a bare typed struct per message
//    written here, and the heap taken by 10,000 entries of either form.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <utility>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/sdk/chat_sdk.h"
#include "data/db/im_database.h"
#include "data/db/message_dao.h"
#include "data/db/sqlite_connection.h"
#include "im/chat/chat_message.h"
#include "im/sync/chat_page_sync.h"
#include "platform/fake/fake_platform.h"
#include "ratio_reporter.h"

namespace {

constexpr int kMessages = 100'000;
constexpr int kWindow = 50;
// The chat page's older-page bounds: seq_id in [before - 90, before).
constexpr qint64 kLowerBound = 90 + 10;
constexpr int kListSize = 5'000;
constexpr int kPage = 100;
const QString kConv = QStringLiteral("big");

template <typename T>
T chatBenchRun(QCoro::Task<T> task) {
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

// One conversation of 100,000 messages in a real store file, made once.
struct ChatStore {
    QTemporaryDir dir;
    std::unique_ptr<qv::platform::FakePlatform> platform;
    std::unique_ptr<qv::ImDatabase> db;
    QString path;

    ChatStore() {
        platform = std::make_unique<qv::platform::FakePlatform>(dir.path().toStdString());
        db = std::make_unique<qv::ImDatabase>();
        chatBenchRun(db->switchUser(QStringLiteral("bench")));
        for (int start = 0; start < kMessages; start += 500) {
            QVariantList page;
            for (int i = start; i < start + 500; ++i) {
                page << QVariantMap{{"id", QStringLiteral("m%1").arg(i)},
                                    {"conversationId", kConv},
                                    {"senderId", i % 2 ? QStringLiteral("peer") : QStringLiteral("me")},
                                    {"content", QStringLiteral("ordinary text of message %1").arg(i)},
                                    {"contentType", 0},
                                    {"seqId", i + 1},
                                    {"createdAt", 1'700'000'000'000LL + i}};
            }
            chatBenchRun(db->messages().upsertMessages(page));
        }
        path = chatBenchRun(db->getDatabase())->path();
    }
};

// Made on first use, removed (with its folder) at the end of the run.
std::unique_ptr<ChatStore>& chatStoreSlot() {
    static std::unique_ptr<ChatStore> store;
    return store;
}

ChatStore& chatStore() {
    if (!chatStoreSlot()) chatStoreSlot() = std::make_unique<ChatStore>();
    return *chatStoreSlot();
}

qint64 randomBefore(QRandomGenerator& random) { return random.bounded(kLowerBound + 1, kMessages); }

// The store's window as the chat page's older-page road reads it.
void BM_WindowStore(benchmark::State& state) {
    ChatStore& store = chatStore();
    QRandomGenerator random(7);
    for (auto _ : state) {
        const qint64 before = randomBefore(random);
        const QVariantList rows = chatBenchRun(store.db->messages().queryMessagesBySeq(
            kConv, {.after = 0, .before = before, .atLeast = before - kLowerBound, .limit = kWindow}));
        if (rows.size() != kWindow) state.SkipWithError("wrong window size");
        benchmark::DoNotOptimize(rows);
    }
}

// The hand-over alone: an empty job on the database thread and back.
void BM_WindowHandOver(benchmark::State& state) {
    ChatStore& store = chatStore();
    auto handle = chatBenchRun(store.db->getDatabase());
    for (auto _ : state) {
        auto job = [](qv::db::SqliteConnection&) { return QVariantList(); };
        benchmark::DoNotOptimize(chatBenchRun(handle->run(std::move(job))));
    }
}

const QString kWindowSql = QStringLiteral(
    "SELECT * FROM messages WHERE conversation_id = ? AND is_deleted = 0 AND seq_id < ? AND seq_id >= ? "
    "ORDER BY seq_id DESC LIMIT ?");

// The same road with the statement prepared on every call (the store's
// road before it kept its window statements prepared).
void BM_WindowPreparedEachCall(benchmark::State& state) {
    ChatStore& store = chatStore();
    QRandomGenerator random(7);
    for (auto _ : state) {
        const qint64 before = randomBefore(random);
        auto task = [&]() -> QCoro::Task<QVariantList> {
            auto handle = co_await store.db->getDatabase();
            const QVariantList params{kConv, before, before - kLowerBound, kWindow};
            auto job = [params](qv::db::SqliteConnection& c) { return c.query(kWindowSql, params); };
            co_return co_await handle->run(std::move(job));
        };
        const QVariantList rows = chatBenchRun(task());
        if (rows.size() != kWindow) state.SkipWithError("wrong window size");
        benchmark::DoNotOptimize(rows);
    }
}

// The store's own work on its thread: the kept statement and the rows made
// into maps, timed inside the job.
void BM_WindowRowMaps(benchmark::State& state) {
    ChatStore& store = chatStore();
    auto handle = chatBenchRun(store.db->getDatabase());
    QRandomGenerator random(7);
    for (auto _ : state) {
        const qint64 before = randomBefore(random);
        auto job = [before](qv::db::SqliteConnection& c) {
            const auto start = std::chrono::steady_clock::now();
            const QVariantList rows = c.queryCached(kWindowSql, {kConv, before, before - kLowerBound, kWindow});
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            return std::make_pair(rows.size(), took.count());
        };
        const auto [n, seconds] = chatBenchRun(handle->run(std::move(job)));
        if (n != kWindow) state.SkipWithError("wrong window size");
        state.SetIterationTime(seconds);
    }
}

void chatBenchCheck(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The yardstick: one prepared statement on the store's connection and index,
// every column of the 50 rows read, timed inside the job as above.
void BM_WindowBareSqlite(benchmark::State& state) {
    ChatStore& store = chatStore();
    auto handle = chatBenchRun(store.db->getDatabase());
    auto prepare = [](qv::db::SqliteConnection& c) {
        sqlite3_stmt* stmt = nullptr;
        chatBenchCheck(sqlite3_prepare_v2(c.raw(),
                                          "SELECT id, conversation_id, sender_id, content, content_type, seq_id, "
                                          "is_recalled, is_deleted, created_at, reply_to_json FROM messages "
                                          "WHERE conversation_id = ? AND is_deleted = 0 AND seq_id < ? AND "
                                          "seq_id >= ? ORDER BY seq_id DESC LIMIT ?",
                                          -1, &stmt, nullptr),
                       c.raw());
        return stmt;
    };
    sqlite3_stmt* stmt = chatBenchRun(handle->run(std::move(prepare)));
    QRandomGenerator random(7);
    for (auto _ : state) {
        const qint64 before = randomBefore(random);
        auto job = [stmt, before](qv::db::SqliteConnection&) {
            const auto start = std::chrono::steady_clock::now();
            sqlite3_bind_text(stmt, 1, "big", 3, SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 2, before);
            sqlite3_bind_int64(stmt, 3, before - kLowerBound);
            sqlite3_bind_int(stmt, 4, kWindow);
            int n = 0;
            size_t bytes = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int col = 0; col < 10; ++col) {
                    if (sqlite3_column_type(stmt, col) == SQLITE_TEXT) {
                        benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
                        bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, col));
                    } else {
                        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, col));
                    }
                }
                ++n;
            }
            sqlite3_reset(stmt);
            benchmark::DoNotOptimize(bytes);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            return std::make_pair(n, took.count());
        };
        const auto [n, seconds] = chatBenchRun(handle->run(std::move(job)));
        if (n != kWindow) state.SkipWithError("wrong window size");
        state.SetIterationTime(seconds);
    }
    auto finalize = [stmt](qv::db::SqliteConnection&) { sqlite3_finalize(stmt); };
    chatBenchRun(handle->run(std::move(finalize)));
}

// ---- the in-memory list

// A list entry as the page makes it from a stored row, in map form.
QVariantMap chatBenchEntry(qint64 seq) {
    const qint64 created = 1'700'000'000'000LL + seq * 1000;
    const bool mine = seq % 2 == 0;
    return {{"id", QStringLiteral("m%1").arg(seq)},
            {"text", QStringLiteral("ordinary text of message %1").arg(seq)},
            {"contentType", 0},
            {"senderId", mine ? QStringLiteral("me") : QStringLiteral("peer")},
            {"isMe", mine},
            {"seqId", seq},
            {"isRecalled", false},
            {"time", qv::ChatPageSync::timeLabel(created, created)},
            {"createdAt", created},
            {"replyTo", QVariant()},
            {"senderName", QVariant()},
            {"senderAvatar", QVariant()},
            {"senderRole", 0}};
}

// The same entry as a typed struct: the fixed keys in fields, the rest
// (absent from a stored row) in a map that stays empty.
struct TypedEntry {
    QString id;
    QString clientMessageId;
    QString text;
    QString senderId;
    QString time;
    QVariant senderName;
    QVariant senderAvatar;
    QVariant replyTo;
    qint64 seqId = 0;
    qint64 createdAt = 0;
    qint64 failedAtMaxSeqId = 0;
    int contentType = 0;
    int senderRole = 0;
    bool isMe = false;
    bool isRecalled = false;
    bool sendFailed = false;
    QVariantMap extra;
};

TypedEntry typedEntry(qint64 seq) {
    const qint64 created = 1'700'000'000'000LL + seq * 1000;
    TypedEntry e;
    e.id = QStringLiteral("m%1").arg(seq);
    e.text = QStringLiteral("ordinary text of message %1").arg(seq);
    e.senderId = seq % 2 == 0 ? QStringLiteral("me") : QStringLiteral("peer");
    e.time = qv::ChatPageSync::timeLabel(created, created);
    e.seqId = seq;
    e.createdAt = created;
    e.isMe = seq % 2 == 0;
    return e;
}

qint64 typedOrderingSeq(const TypedEntry& e, qint64 fallbackMax) {
    if (e.seqId >= qv::PENDING_SEQ_ID && e.sendFailed)
        return (e.failedAtMaxSeqId >= 1 ? e.failedAtMaxSeqId : fallbackMax) + 1;
    return e.seqId;
}

// The chat merge's rules over the bare typed entries.
qint64 typedMerge(std::vector<TypedEntry>& list, const std::vector<TypedEntry>& incoming, qint64 fallbackMax) {
    QSet<QString> knownIds;
    QSet<qint64> knownSeqs;
    knownIds.reserve(static_cast<qsizetype>(list.size() + incoming.size()));
    for (const TypedEntry& e : list) {
        knownIds.insert(e.id);
        if (e.seqId != qv::PENDING_SEQ_ID) knownSeqs.insert(e.seqId);
    }
    for (const TypedEntry& m : incoming) {
        const bool pending = m.seqId == qv::PENDING_SEQ_ID;
        if (!m.clientMessageId.isEmpty()) {
            auto found = std::find_if(list.begin(), list.end(), [&](const TypedEntry& e) {
                return e.id == m.clientMessageId || e.clientMessageId == m.clientMessageId;
            });
            if (found != list.end()) {
                if (!(pending && found->seqId != qv::PENDING_SEQ_ID)) {
                    *found = m;
                    knownIds.insert(m.id);
                    if (!pending) knownSeqs.insert(m.seqId);
                }
                continue;
            }
        }
        if (knownIds.contains(m.id)) continue;
        if (pending || !knownSeqs.contains(m.seqId)) {
            list.push_back(m);
            knownIds.insert(m.id);
            if (!pending) knownSeqs.insert(m.seqId);
            continue;
        }
        if (std::any_of(list.begin(), list.end(), [&](const TypedEntry& e) { return e.seqId == m.seqId; })) {
            list.push_back(m);
            knownIds.insert(m.id);
        }
    }
    qint64 max = 0;
    for (const TypedEntry& e : list)
        if (e.seqId != qv::PENDING_SEQ_ID) max = std::max(max, e.seqId);
    const qint64 fallback = max >= 1 ? max : fallbackMax;
    struct Keyed {
        qint64 order;
        qint64 created;
        size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    bool sorted = true;
    for (size_t i = 0; i < list.size(); ++i) {
        keyed.push_back({typedOrderingSeq(list[i], fallback), list[i].createdAt, i});
        if (i > 0 && (keyed[i - 1].order < keyed[i].order ||
                      (keyed[i - 1].order == keyed[i].order && keyed[i - 1].created < keyed[i].created)))
            sorted = false;
    }
    if (!sorted) {
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
            return x.order != y.order ? x.order > y.order : x.created > y.created;
        });
        std::vector<TypedEntry> out;
        out.reserve(list.size());
        for (const Keyed& k : keyed) out.push_back(std::move(list[k.index]));
        list = std::move(out);
    }
    return max;
}

// The list: seqs 10,001 .. 15,000, newest first; pages below it or one
// message above it.
constexpr qint64 kListTop = 15'000;

// The chat's record of a stored row, through the page's own reader.
qv::ChatMessage chatBenchRecord(const qv::ChatPageSync& page, qint64 seq) {
    const qint64 created = 1'700'000'000'000LL + seq * 1000;
    return page.toViewMessage({{"id", QStringLiteral("m%1").arg(seq)},
                               {"content", QStringLiteral("ordinary text of message %1").arg(seq)},
                               {"content_type", 0},
                               {"sender_id", seq % 2 == 0 ? QStringLiteral("me") : QStringLiteral("peer")},
                               {"seq_id", seq},
                               {"is_recalled", 0},
                               {"created_at", created}});
}

// Made once and kept to the end of the process: the rows' reader is a
// member of the page.
qv::ChatPageSync& chatBenchPage() {
    static auto* page =
        new qv::ChatPageSync({{{"id", kConv}, {"type", 0}}, {}, false}, nullptr,
                             std::make_shared<qv::NoChatTransport>(), std::make_shared<qv::NoMessageStore>());
    return *page;
}

qv::ChatMessages recordList() {
    qv::ChatMessages list;
    for (qint64 s = kListTop; s > kListTop - kListSize; --s) list.append(chatBenchRecord(chatBenchPage(), s));
    return list;
}

// Kinds of incoming: 0 a page of 100 older messages, 1 one pushed
// message, 2 the older page with the own half carrying clientMessageIds
// (as the server sends own messages back).
qv::ChatMessages recordIncoming(int kind) {
    qv::ChatMessages page;
    if (kind == 1) {
        page.append(chatBenchRecord(chatBenchPage(), kListTop + 1));
        return page;
    }
    for (qint64 s = kListTop - kListSize; s > kListTop - kListSize - kPage; --s) {
        qv::ChatMessage m = chatBenchRecord(chatBenchPage(), s);
        if (kind == 2 && s % 2 == 0) m.clientMessageId = QStringLiteral("tmp-%1").arg(s);
        page.append(m);
    }
    return page;
}

const char* chatBenchMergeLabel(int kind) {
    return kind == 0 ? "100 older messages" : kind == 1 ? "one pushed message" : "100 older, half with clientMessageId";
}

void BM_MergeChat(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const qv::ChatMessages base = recordList();
    const qv::ChatMessages incoming = recordIncoming(kind);
    for (auto _ : state) {
        state.PauseTiming();
        qv::ChatMessages list = base;
        list.detach();
        state.ResumeTiming();
        benchmark::DoNotOptimize(qv::mergeMessages(list, incoming, kListTop));
        if (list.size() != kListSize + incoming.size()) state.SkipWithError("wrong list size");
        state.PauseTiming();
        list = qv::ChatMessages();
        state.ResumeTiming();
    }
    state.SetLabel(chatBenchMergeLabel(kind));
}

void BM_MergeTyped(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    std::vector<TypedEntry> base;
    for (qint64 s = kListTop; s > kListTop - kListSize; --s) base.push_back(typedEntry(s));
    std::vector<TypedEntry> incoming;
    if (kind == 1) {
        incoming.push_back(typedEntry(kListTop + 1));
    } else {
        for (qint64 s = kListTop - kListSize; s > kListTop - kListSize - kPage; --s) {
            incoming.push_back(typedEntry(s));
            if (kind == 2 && s % 2 == 0) incoming.back().clientMessageId = QStringLiteral("tmp-%1").arg(s);
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TypedEntry> list = base;
        state.ResumeTiming();
        benchmark::DoNotOptimize(typedMerge(list, incoming, kListTop));
        if (list.size() != kListSize + incoming.size()) state.SkipWithError("wrong list size");
        state.PauseTiming();
        list.clear();
        list.shrink_to_fit();
        state.ResumeTiming();
    }
    state.SetLabel(chatBenchMergeLabel(kind));
}

BENCHMARK(BM_WindowStore)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WindowHandOver)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WindowPreparedEachCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WindowRowMaps)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_WindowBareSqlite)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_MergeChat)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeTyped)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Heap in use (bytes) taken by what make() builds and keeps.
template <typename F>
double chatBenchHeapOf(F make) {
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    auto kept = make();
    const size_t after = mallinfo2().uordblks;
    benchmark::DoNotOptimize(kept);
    return static_cast<double>(after - before);
}

void chatBenchRatio(const qv::bench::RatioReporter& r, const char* what, const std::string& a, const std::string& b,
                    bool cpu = false) {
    const double ta = cpu ? r.cpuTimeOf(a) : r.timeOf(a);
    const double tb = cpu ? r.cpuTimeOf(b) : r.timeOf(b);
    if (ta > 0 && tb > 0) std::printf("%-58s %.2f\n", what, ta / tb);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    chatBenchRatio(reporter, "window: store / bare sqlite3", "BM_WindowStore/real_time",
                   "BM_WindowBareSqlite/manual_time");
    chatBenchRatio(reporter, "window: hand-over alone / bare sqlite3", "BM_WindowHandOver/real_time",
                   "BM_WindowBareSqlite/manual_time");
    chatBenchRatio(reporter, "window: statement prepared per call / bare sqlite3",
                   "BM_WindowPreparedEachCall/real_time", "BM_WindowBareSqlite/manual_time");
    chatBenchRatio(reporter, "window: kept statement and row maps alone / bare sqlite3", "BM_WindowRowMaps/manual_time",
                   "BM_WindowBareSqlite/manual_time");
    // The merges run on this thread alone: their CPU time is what they cost
    // (a loaded machine stretches their wall time).
    chatBenchRatio(reporter, "merge of 100 older: chat records / typed struct (CPU)", "BM_MergeChat/0",
                   "BM_MergeTyped/0", true);
    chatBenchRatio(reporter, "merge of one pushed: chat records / typed struct (CPU)", "BM_MergeChat/1",
                   "BM_MergeTyped/1", true);
    chatBenchRatio(reporter, "merge of 100 older, own with clientMessageId: chat / typed (CPU)", "BM_MergeChat/2",
                   "BM_MergeTyped/2", true);

    const double maps = chatBenchHeapOf([] {
        QVariantList list;
        for (qint64 s = 1; s <= 10'000; ++s) list.append(chatBenchEntry(s));
        return list;
    });
    const double records = chatBenchHeapOf([] {
        qv::ChatMessages list;
        list.reserve(10'000);
        for (qint64 s = 1; s <= 10'000; ++s) list.append(chatBenchRecord(chatBenchPage(), s));
        return list;
    });
    const double typed = chatBenchHeapOf([] {
        std::vector<TypedEntry> list;
        list.reserve(10'000);
        for (qint64 s = 1; s <= 10'000; ++s) list.push_back(typedEntry(s));
        return list;
    });
    std::printf(
        "heap of 10,000 entries: chat records %.0f KiB (%.0f B each), typed %.0f KiB (%.0f B each), "
        "ratio %.2f\n",
        records / 1024, records / 10'000, typed / 1024, typed / 10'000, typed > 0 ? records / typed : 0.0);
    std::printf("heap of 10,000 entries as maps (the form before the records): %.0f KiB (%.0f B each), ratio %.2f\n",
                maps / 1024, maps / 10'000, typed > 0 ? maps / typed : 0.0);
    chatStoreSlot().reset();
    benchmark::Shutdown();
    return 0;
}
