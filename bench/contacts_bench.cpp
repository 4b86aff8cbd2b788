// Contacts: the sections and the search index of 5,000 friends, and one
// search keystroke over them, each against a plain sort of the same names.

#include <QCoreApplication>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <cstdio>

#include "ratio_reporter.h"
#include "core/sdk/pinyin.h"
#include "features/contacts/contacts_sections.h"

namespace {

// Chinese, Latin and digit names, as a large friend list holds them.
const QVariantList& friends() {
    // The lambda runs once, on the first call, and each later call returns a reference to the same
    // list, so the benchmarks all work on identical names.
    static const QVariantList list = [] {
        const QString surnames = QStringLiteral("张李王刘陈杨赵黄周吴徐孙胡朱高林何郭马罗");
        const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平");
        QVariantList out;
        for (int i = 0; i < 5000; ++i) {
            QString name;
            switch (i % 4) {
                case 0:
                case 1:
                    // The index is divided by 7 and by 3 so that the two given characters change
                    // at different rates from the surname. For i = 21, which is case 1, the picks
                    // are surname 1, then given 3 and given 7, making 李敏磊.
                    name = QString(surnames[i % surnames.size()]) + given[(i / 7) % given.size()] +
                           given[(i / 3) % given.size()];
                    break;
                case 2:
                    name = QStringLiteral("user%1name").arg(i);
                    break;
                default:
                    // Digit names fall on i = 3, 7, 11 and so on; 19号, for example, contains the
                    // query 9号 used below.
                    name = QStringLiteral("%1号").arg(i);
            }
            out.append(QVariantMap{{"userId", QString::number(10000 + i)},
                                   {"username", QStringLiteral("u%1").arg(i)},
                                   {"displayName", name}});
        }
        return out;
    }();
    return list;
}

QStringList names() {
    QStringList out;
    for (const QVariant& f : friends()) {
        out.append(f.toMap().value("displayName").toString());
    }
    return out;
}

void BM_PlainSortOfNames(benchmark::State& state) {
    const QStringList base = names();
    for (auto _ : state) {
        // Sorting works in place, so each pass needs its own unsorted list. The assignment only
        // shares the data; the non-const begin() below detaches it, which puts the real copy
        // inside the measured time.
        QStringList copy = base;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainSortOfNames)->Unit(benchmark::kMillisecond);

void BM_SectionsAndSearchIndex(benchmark::State& state) {
    for (auto _ : state) {
        const qv::ContactSections sections = qv::buildContactSections(friends(), {});
        // The index is built from the sections flattened back into one list, so one pass measures
        // grouping, flattening and indexing together.
        const qv::ContactSearchIndex index(qv::flattenContactSections(sections));
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_SectionsAndSearchIndex)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    // Built before the loop, so that only filter() is timed.
    const qv::ContactSearchIndex index(qv::flattenContactSections(qv::buildContactSections(friends(), {})));
    int i = 0;
    const QStringList queries{QStringLiteral("zh"), QStringLiteral("wang"), QStringLiteral("ly"),
                              QStringLiteral("user12"), QStringLiteral("9号")};
    for (auto _ : state) {
        // The queries take turns, the sixth pass returning to "zh", so the reported time is an
        // average over the five.
        benchmark::DoNotOptimize(index.filter(queries[i++ % queries.size()]).size());
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times are looked up by name, so these strings must match the registered function names.
    const double sort = reporter.timeOf("BM_PlainSortOfNames");
    const double build = reporter.timeOf("BM_SectionsAndSearchIndex");
    const double keystroke = reporter.timeOf("BM_SearchKeystroke");
    // Each time must be positive, which also keeps the divisor from being zero. With sort 2, build
    // 50 and keystroke 1 the figures are 25.0, 0.50 and 1.00 ms.
    if (sort > 0 && build > 0 && keystroke > 0) {
        std::printf(
            "\nsections + index / plain sort: %.1f\nkeystroke / plain sort: %.2f\n"
            "keystroke: %.2f ms (goal < 16 ms)\n",
            build / sort, keystroke / sort, keystroke);
    }
    benchmark::Shutdown();
    return 0;
}
