// Group members page of a 5,000-member group: the member index (order by
// role then pinyin, search forms), and one search keystroke through the
// page state, each against a plain sort of the same names.

#include <QCoreApplication>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <cstdio>

#include "core/sdk/chat_sdk.h"
#include "features/groups/group_member_index.h"
#include "features/groups/group_members_page_state.h"
#include "im/api/group_channel.h"
#include "ratio_reporter.h"

namespace {

// Chinese, Latin and digit names; an owner, a few admins, nicknames on
// every fifth member.
const QVariantList& groupMembers() {
    static const QVariantList list = [] {
        const QString surnames = QStringLiteral("张李王刘陈杨赵黄周吴徐孙胡朱高林何郭马罗");
        const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平");
        QVariantList out;
        for (int i = 0; i < 5000; ++i) {
            QString name;
            switch (i % 4) {
                case 0:
                case 1:
                    name = QString(surnames[i % surnames.size()]) + given[(i / 7) % given.size()] +
                           given[(i / 3) % given.size()];
                    break;
                case 2:
                    name = QStringLiteral("member%1").arg(i);
                    break;
                default:
                    name = QStringLiteral("%1号").arg(i);
            }
            QVariantMap m{{"userId", QString::number(10000 + i)},
                          {"displayName", name},
                          {"role", i == 0 ? 2 : (i % 500 == 1 ? 1 : 0)},
                          {"lastActiveAt", 1'700'000'000'000LL - qint64(i) * 3'600'000}};
            if (i % 5 == 0) m.insert("myNickname", QString(given[i % given.size()]) + QStringLiteral("群友"));
            out.append(m);
        }
        return out;
    }();
    return list;
}

QStringList memberNames() {
    QStringList out;
    for (const QVariant& m : groupMembers()) out.append(m.toMap().value("displayName").toString());
    return out;
}

void BM_PlainSortOfMemberNames(benchmark::State& state) {
    const QStringList base = memberNames();
    for (auto _ : state) {
        QStringList copy = base;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainSortOfMemberNames)->Unit(benchmark::kMillisecond);

void BM_MemberIndexSortAndPinyin(benchmark::State& state) {
    for (auto _ : state) {
        const qv::GroupMemberIndex index(groupMembers());
        benchmark::DoNotOptimize(index.sortedOrder().size());
    }
}
BENCHMARK(BM_MemberIndexSortAndPinyin)->Unit(benchmark::kMillisecond);

// The whole keystroke as the page takes it: filter over the index and the
// rows handed to the view.
void BM_MemberSearchKeystroke(benchmark::State& state) {
    // No connection and no store: the members arrive as the event below.
    qv::GroupMembersPageState page(std::make_shared<qv::NoGroupChannel>(), std::make_shared<qv::NoGroupStore>());
    page.setConversationId(QStringLiteral("g"));
    page.start();
    page.onGroupEvent({{"type", "group_members_response"}, {"conversationId", "g"}, {"data", groupMembers()}});
    int i = 0;
    const QStringList queries{QStringLiteral("zh"), QStringLiteral("wang"), QStringLiteral("ly"),
                              QStringLiteral("member12"), QStringLiteral("9号")};
    for (auto _ : state) {
        page.setQuery(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(page.visibleMembers().size());
    }
}
BENCHMARK(BM_MemberSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double sort = reporter.timeOf("BM_PlainSortOfMemberNames");
    const double build = reporter.timeOf("BM_MemberIndexSortAndPinyin");
    const double keystroke = reporter.timeOf("BM_MemberSearchKeystroke");
    if (sort > 0 && build > 0 && keystroke > 0) {
        std::printf(
            "\nindex (sort + pinyin) / plain sort: %.1f\nkeystroke / plain sort: %.2f\n"
            "keystroke: %.2f ms (goal < 16 ms)\n",
            build / sort, keystroke / sort, keystroke);
    }
    benchmark::Shutdown();
    return 0;
}
