// Maintenance pages: one filter keystroke of the run log over 5,000 lines
// against a bare case-insensitive QString::contains loop over the same
// lines; the cache-size walk over 50,000 files against a bare
// std::filesystem walk of the same tree, with the pace of a UI timer while
// the settings row computes the size, and the delay of a cancel; my files
// with 5,000 files, the load and each sort, against QDir::entryInfoList of
// the same folder.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ratio_reporter.h"
#include "core/logging/console_log_buffer.h"
#include "features/settings/cache_cleanup_service.h"
#include "features/settings/my_files_page_state.h"
#include "features/settings/run_log_page_state.h"

namespace {

// Times the pages' work next to a bare loop or walk over the same data. The log lines, the cache
// tree and the documents folder are function-local statics: the first call makes them and later
// callers share them, so that both sides of a pair see the same input. main runs the registered
// cases through one reporter and works out the ratios from its times. Last come two single
// measurements that do not fit a benchmark loop: the timer's pace during a walk and the delay of a
// cancel.
constexpr int kMaintenanceBenchLogLines = 5000;
constexpr int kMaintenanceBenchCacheFiles = 50000;
constexpr int kMaintenanceBenchCacheFolders = 100;
constexpr int kMaintenanceBenchMyFiles = 5000;

// Console lines of the kinds the client writes: tagged, mixed Chinese and
// Latin, some with the words the colouring and the filters look for.
qv::ConsoleLogBuffer& maintenanceBenchBuffer() {
    static qv::ConsoleLogBuffer buffer;
    static const bool filled = [] {
        const QStringList tags{QStringLiteral("[ws]"), QStringLiteral("[ChatList]"), QStringLiteral("[Sync]"),
                               QStringLiteral("[Media]"), QStringLiteral("[Auth]")};
        for (int i = 0; i < kMaintenanceBenchLogLines; ++i) {
            QString text = tags[i % tags.size()] + QStringLiteral(" 会话 %1 收到消息 seq=%2 ").arg(i % 300).arg(i);
            if (i % 17 == 0)
                text += QStringLiteral("Error: 发送失败 code=%1").arg(i % 7);
            else if (i % 11 == 0)
                text += QStringLiteral("warning: slow frame %1 ms").arg(i % 40);
            else
                text += QStringLiteral("payload bytes=%1 conversationId=c_%2").arg(i * 13 % 4096).arg(i % 300);
            buffer.add(text);
        }
        return true;
    }();
    (void)filled;
    return buffer;
}

// Each keystroke alternates between two filters, so every one changes the
// text and rebuilds, as typing and erasing one letter does.
const QStringList& maintenanceBenchFilters() {
    // The log text spells Error, which holds both filters once case is ignored, so the two match
    // the same lines and the bare loop finds the same number in every iteration.
    static const QStringList filters{QStringLiteral("erro"), QStringLiteral("error")};
    return filters;
}

void BM_BareContainsLoop(benchmark::State& state) {
    const auto& entries = maintenanceBenchBuffer().entries();
    int i = 0;
    for (auto _ : state) {
        const QString& filter = maintenanceBenchFilters()[i++ % 2];
        int matches = 0;
        for (const qv::ConsoleLogEntry& entry : entries) {
            if (entry.text.contains(filter, Qt::CaseInsensitive)) ++matches;
        }
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_BareContainsLoop)->Unit(benchmark::kMillisecond);

void BM_RunLogFilterKeystroke(benchmark::State& state) {
    // Built once outside the loop, so an iteration times the filter change and the count, not the
    // construction.
    qv::settings::RunLogPageState page(&maintenanceBenchBuffer(), nullptr);
    int i = 0;
    for (auto _ : state) {
        page.setFilterText(maintenanceBenchFilters()[i++ % 2]);
        benchmark::DoNotOptimize(page.count());
    }
}
BENCHMARK(BM_RunLogFilterKeystroke)->Unit(benchmark::kMillisecond);

// The cache tree: 100 folders of 500 small files of varied sizes.
QString maintenanceBenchCacheTree() {
    static QTemporaryDir dir;
    static const bool made = [] {
        const std::filesystem::path root(dir.path().toStdString());
        const std::string payload(4096, 'x');
        for (int f = 0; f < kMaintenanceBenchCacheFolders; ++f) {
            // Ten folders lie under each of d0 to d9: f = 37 gives d3/e37. The walk has to go down
            // two levels.
            const auto folder = root / ("d" + std::to_string(f / 10)) / ("e" + std::to_string(f));
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kMaintenanceBenchCacheFiles / kMaintenanceBenchCacheFolders; ++i) {
                std::ofstream out(folder / ("img_" + std::to_string(i) + ".cache"), std::ios::binary);
                // Sizes lie between 0 and 4,095 bytes: folder 99, file 499 gives 3,069 + 3,493 =
                // 6,562, which wraps to 2,466. The remainder also keeps the write inside the
                // payload.
                out.write(payload.data(), std::streamsize((f * 31 + i * 7) % payload.size()));
            }
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

void BM_BareFilesystemWalk(benchmark::State& state) {
    const std::filesystem::path root(maintenanceBenchCacheTree().toStdString());
    for (auto _ : state) {
        std::uintmax_t total = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) total += entry.file_size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareFilesystemWalk)->Unit(benchmark::kMillisecond);

void BM_CacheSizeWalk(benchmark::State& state) {
    const QString root = maintenanceBenchCacheTree();
    // Stays false, so no call is asked to stop before it has walked the whole tree.
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::settings::directorySize(root, &cancel));
    }
}
BENCHMARK(BM_CacheSizeWalk)->Unit(benchmark::kMillisecond);

// The settings row's size computation over the cache tree.
class MaintenanceBenchCacheService final : public qv::settings::CacheCleanupService {
public:
    QString cacheDirectory() override { return maintenanceBenchCacheTree(); }
    QStringList measuredFolders() override { return {maintenanceBenchCacheTree()}; }
    // Deletes nothing and answers failed: the tree is shared with the other cases and with the
    // cancel report.
    QCoro::Task<qv::settings::CacheClearResult> clear() override { co_return qv::settings::CacheClearResult::failed; }
    QCoro::Task<void> restartWithCleanup() override { co_return; }
    std::optional<QString> takeLastHelperFailure() override { return std::nullopt; }
};

// In milliseconds. Gaps of 16, 17 and 27 make a mean of 20 and a worst of 27 over 3 ticks; a run
// without a tick leaves all three at zero.
struct TimerPace {
    double meanMs = 0;
    double worstMs = 0;
    int ticks = 0;
};

// The gaps between the ticks of a 16 ms UI timer while the work spins
// the event loop; with no work, the same timer over the given time.
TimerPace measureTimerPace(const std::function<void()>& work, int idleMs) {
    std::vector<double> gaps;
    QElapsedTimer clock;
    QTimer tick;
    // The default coarse timer may shift its ticks by a few per cent, which would blur the gaps.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    // Zero is the clock's start, just before the timer's, so the first gap runs from there to the
    // first tick.
    qint64 last = 0;
    // The tick that ends a gap records it. The lambda holds references to locals, so the timer
    // must not outlive this function; as a local it does not.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(double(now - last) / 1e6);
        last = now;
    });
    clock.start();
    tick.start();
    if (work) {
        // The work has to run an event loop itself, or no tick is delivered while it lasts.
        work();
    } else {
        QEventLoop loop;
        QTimer::singleShot(idleMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    tick.stop();
    TimerPace pace;
    pace.ticks = int(gaps.size());
    for (double g : gaps) {
        pace.meanMs += g;
        pace.worstMs = std::max(pace.worstMs, g);
    }
    if (!gaps.empty()) pace.meanMs /= double(gaps.size());
    return pace;
}

void reportTimerPaceDuringWalk() {
    MaintenanceBenchCacheService service;
    QElapsedTimer walkClock;
    qint64 size = 0;
    qint64 walkMs = 0;
    const TimerPace busy = measureTimerPace(
        [&] {
            walkClock.start();
            // waitFor spins a nested event loop until the task ends, which lets the timer of
            // measureTimerPace tick in the meantime. A missing size is printed as 0.
            size = QCoro::waitFor(qv::settings::computeCacheSize(service)).value_or(0);
            walkMs = walkClock.elapsed();
        },
        0);
    // The empty function selects the idle branch. It lasts as long as the walk did, so that the
    // tick counts are comparable, but at least 200 ms: 40 ms would leave room for only 2 ticks,
    // 200 ms for about 12.
    const TimerPace idle = measureTimerPace({}, int(std::max<qint64>(walkMs, 200)));
    std::printf(
        "16 ms UI timer during the row's size computation (%lld bytes, %lld ms): mean gap %.2f ms, "
        "worst %.2f ms over %d ticks; idle: mean %.2f ms, worst %.2f ms over %d ticks; worst / idle "
        "worst: %.2fx\n",
        static_cast<long long>(size), static_cast<long long>(walkMs), busy.meanMs, busy.worstMs, busy.ticks,
        idle.meanMs, idle.worstMs, idle.ticks, idle.worstMs > 0 ? busy.worstMs / idle.worstMs : 0.0);
}

// The time from the cancel flag being set to the walk returning, against
// the whole walk.
void reportCancelLatency() {
    const QString root = maintenanceBenchCacheTree();
    std::atomic<bool> cancel{false};
    QElapsedTimer clock;
    qint64 counted = 0;
    // counted is a plain integer: the walker writes it and this thread reads it only after join,
    // which orders the two.
    std::thread walker([&] { counted = qv::settings::directorySize(root, &cancel); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Started before the flag is set, so the time covers the store, the walk's reaction and the
    // end of the thread. Had the walk already ended, only the join would be left to measure.
    clock.start();
    cancel.store(true);
    walker.join();
    const double stopMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("cancel of the walk 20 ms in: returned %.3f ms after the flag, %lld bytes counted\n", stopMs,
                static_cast<long long>(counted));
}

// The documents folder: 5,000 downloaded files, names mixed Chinese and
// Latin in both cases, sizes and modification times spread out.
QString maintenanceBenchDocuments() {
    static QTemporaryDir dir;
    static const bool made = [] {
        const std::string payload(8192, 'y');
        const auto now = std::filesystem::file_time_type::clock::now();
        const QStringList stems{QStringLiteral("报告"), QStringLiteral("Invoice"), QStringLiteral("photo"),
                                QStringLiteral("合同"), QStringLiteral("Slides")};
        const QStringList endings{QStringLiteral(".pdf"), QStringLiteral(".docx"), QStringLiteral(".jpg"),
                                  QStringLiteral(".zip"), QStringLiteral(".txt")};
        for (int i = 0; i < kMaintenanceBenchMyFiles; ++i) {
            // 7,919 shares no factor with 100,000, so the numbers, and with them the names, differ
            // for all 5,000 files; a repeated name would overwrite a file and lower the count.
            // File 7 becomes Invoice_55433.jpg: stem 7 / 5 = 1, ending 7 % 5 = 2.
            const QString name = stems[(i / 5) % stems.size()] + QStringLiteral("_%1").arg((i * 7919) % 100000) +
                                 endings[i % endings.size()];
            const std::filesystem::path path = QFile::encodeName(dir.filePath(name)).toStdString();
            {
                // The inner block closes the stream before the time is set; writing out its buffer
                // afterwards would change the modification time again.
                std::ofstream out(path, std::ios::binary);
                out.write(payload.data(), std::streamsize((i * 131) % payload.size()));
            }
            // 37 shares no factor with 100,000 either, so no two files get the same age and the
            // sort by date meets no ties.
            std::filesystem::last_write_time(path, now - std::chrono::minutes((i * 37) % 100000));
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

void BM_BareEntryInfoList(benchmark::State& state) {
    const QDir dir(maintenanceBenchDocuments());
    for (auto _ : state) {
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        benchmark::DoNotOptimize(entries.size());
    }
}
BENCHMARK(BM_BareEntryInfoList)->Unit(benchmark::kMillisecond);

void BM_MyFilesLoad(benchmark::State& state) {
    qv::settings::MyFilesPageState page([] { return maintenanceBenchDocuments(); });
    for (auto _ : state) {
        page.loadFiles();
        benchmark::DoNotOptimize(page.count());
    }
    // A page that left files out would look fast for the wrong reason, so a wrong count turns the
    // result into an error.
    if (page.count() != kMaintenanceBenchMyFiles) state.SkipWithError("not every file was listed");
}
BENCHMARK(BM_MyFilesLoad)->Unit(benchmark::kMillisecond);

// One sort change: the list is put back in another order untimed, since a
// change to the key already in use does nothing.
void runMyFilesSort(benchmark::State& state, const QString& key, const QString& other) {
    qv::settings::MyFilesPageState page([] { return maintenanceBenchDocuments(); });
    page.loadFiles();
    for (auto _ : state) {
        // This works for the first iteration too, whatever key the page starts with. It needs key
        // and other to differ, as they do in the three callers.
        state.PauseTiming();
        page.changeSort(other);
        state.ResumeTiming();
        page.changeSort(key);
        benchmark::DoNotOptimize(page.count());
    }
}

void BM_MyFilesSortByName(benchmark::State& state) {
    runMyFilesSort(state, QStringLiteral("name"), QStringLiteral("date"));
}
BENCHMARK(BM_MyFilesSortByName)->Unit(benchmark::kMillisecond);

void BM_MyFilesSortBySize(benchmark::State& state) {
    runMyFilesSort(state, QStringLiteral("size"), QStringLiteral("date"));
}
BENCHMARK(BM_MyFilesSortBySize)->Unit(benchmark::kMillisecond);

void BM_MyFilesSortByDate(benchmark::State& state) {
    runMyFilesSort(state, QStringLiteral("date"), QStringLiteral("name"));
}
BENCHMARK(BM_MyFilesSortByDate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* label, const char* measured, const char* baseline) {
        // The names must be those of the registered cases, and a pair without two positive times
        // prints nothing. 6 ms against 2 ms prints 3.00x.
        const double m = reporter.timeOf(measured);
        const double b = reporter.timeOf(baseline);
        if (m > 0 && b > 0) std::printf("%s: %.2fx (%.2f ms against %.2f ms)\n", label, m / b, m, b);
    };
    std::printf("\n");
    ratio("run log filter keystroke / bare contains loop", "BM_RunLogFilterKeystroke", "BM_BareContainsLoop");
    ratio("cache-size walk / bare filesystem walk", "BM_CacheSizeWalk", "BM_BareFilesystemWalk");
    ratio("my files load / entryInfoList", "BM_MyFilesLoad", "BM_BareEntryInfoList");
    ratio("my files sort by name / entryInfoList", "BM_MyFilesSortByName", "BM_BareEntryInfoList");
    ratio("my files sort by size / entryInfoList", "BM_MyFilesSortBySize", "BM_BareEntryInfoList");
    ratio("my files sort by date / entryInfoList", "BM_MyFilesSortByDate", "BM_BareEntryInfoList");
    // In a full run the walk benchmarks have already made the cache tree, so making its 50,000
    // files does not fall into these times.
    reportTimerPaceDuringWalk();
    reportCancelLatency();
    benchmark::Shutdown();
    return 0;
}
