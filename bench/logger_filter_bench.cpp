// What a logger call costs when its level filters the record out, against
// an empty function call, and whether it allocates.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/logging/im_logger.h"

namespace {

// Compares filtered logger calls with an empty call, and counts how often their loops enter the
// global operator new, which is replaced below. A benchmark reads this counter, runs its loop and
// passes the earlier reading to reportAllocations, which divides the growth by the iterations. The
// counter belongs to the whole process, so calls from other threads during a loop count too.
std::atomic<long long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer null for zero bytes, which would be taken for a failure here, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

__attribute__((noinline)) void emptyCall(const QString& a, const QString& b, const QVariantMap& c) {
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(&b);
    benchmark::DoNotOptimize(&c);
}

void reportAllocations(benchmark::State& state, long long before) {
    // Correct only after the loop, when iterations() is the full number: 500 calls over 1,000
    // iterations show as 0.5.
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_EmptyFunctionCall(benchmark::State& state) {
    const long long before = allocations.load();
    for (auto _ : state) {
        emptyCall(QStringLiteral("IM_WS"), QStringLiteral("connect"), {});
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_EmptyFunctionCall);

void BM_FilteredInfo(benchmark::State& state) {
    qv::ImLogger logger;  // level warn: info is filtered out
    // Read after the logger is built, so that its construction is not counted.
    const long long before = allocations.load();
    for (auto _ : state) {
        logger.info(QStringLiteral("IM_WS"), QStringLiteral("connect"));
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_FilteredInfo);

void BM_FilteredDebugWithLiterals(benchmark::State& state) {
    qv::ImLogger logger;
    const long long before = allocations.load();
    for (auto _ : state) {
        logger.debug("IM_SYNC", "page claimed");
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_FilteredDebugWithLiterals);

void BM_FilteredInfoOnTheProcessLogger(benchmark::State& state) {
    qv::ImLogger& logger = qv::ImLogger::instance();
    const long long before = allocations.load();
    for (auto _ : state) {
        logger.info(QStringLiteral("IM_WS"), QStringLiteral("connect"));
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_FilteredInfoOnTheProcessLogger);

}  // namespace

BENCHMARK_MAIN();
