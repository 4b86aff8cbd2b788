// A page of 10 moments posts, each with 200 comments, 20 likes and 9
// pictures, from the reply body to the cache records the feed keeps. The
// yardstick is the JSON decode of the same body alone, so the ratios say
// what the typed reads add. Measured: the road a big page takes now (the
// strict read straight from the body's JSON on a worker, then the cache
// records field by field), the road of a small page (the variant tree the
// HTTP client decodes, read strictly), and the two parts that stay on the
// UI thread for a big page: the HTTP client's own decode into the variant
// tree, and the cache records of the strict page.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "features/moments/moment_records.h"
#include "ratio_reporter.h"

namespace {

constexpr int kMomentsBenchPosts = 10;
constexpr int kMomentsBenchComments = 200;
constexpr int kMomentsBenchMedias = 9;
constexpr int kMomentsBenchLikes = 20;

QByteArray momentsPageBody() {
    QJsonArray posts;
    for (int p = 0; p < kMomentsBenchPosts; ++p) {
        QJsonArray medias;
        for (int m = 0; m < kMomentsBenchMedias; ++m) {
            medias.append(QJsonObject{
                {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:18630/media/p%1/%2.jpg").arg(p).arg(m)},
                {QStringLiteral("type"), QStringLiteral("IMAGE")},
                {QStringLiteral("sortOrder"), m},
                {QStringLiteral("thumbnailUrl"),
                 QStringLiteral("http://127.0.0.1:18630/media/p%1/%2_thumb.jpg").arg(p).arg(m)}});
        }
        QJsonArray likes;
        for (int l = 0; l < kMomentsBenchLikes; ++l) {
            likes.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("like-%1-%2").arg(p).arg(l)},
                                     {QStringLiteral("userId"), QStringLiteral("u%1").arg(l)},
                                     {QStringLiteral("userDisplayName"), QStringLiteral("好友%1").arg(l)},
                                     {QStringLiteral("createdAt"), 1'700'000'000'000LL + l}});
        }
        QJsonArray comments;
        for (int c = 0; c < kMomentsBenchComments; ++c) {
            QJsonObject comment{{QStringLiteral("id"), QStringLiteral("c-%1-%2").arg(p).arg(c)},
                                {QStringLiteral("userId"), QStringLiteral("u%1").arg(c % 50)},
                                {QStringLiteral("userDisplayName"), QStringLiteral("评论者%1").arg(c % 50)},
                                {QStringLiteral("content"), QStringLiteral("第%1条评论，周末一起去爬山吧").arg(c)},
                                {QStringLiteral("createdAt"), 1'700'000'000'000LL + c * 1000}};
            // Every third comment is a reply, the others carry explicit nulls.
            comment.insert(QStringLiteral("replyToUserId"),
                           c % 3 == 0 ? QJsonValue(QStringLiteral("u%1").arg((c + 1) % 50)) : QJsonValue());
            comment.insert(QStringLiteral("replyToUserDisplayName"),
                           c % 3 == 0 ? QJsonValue(QStringLiteral("评论者%1").arg((c + 1) % 50)) : QJsonValue());
            comments.append(comment);
        }
        posts.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("moment-%1").arg(p)},
            {QStringLiteral("userId"), QStringLiteral("author%1").arg(p)},
            {QStringLiteral("userAvatarUrl"), QStringLiteral("http://127.0.0.1:18630/avatars/author%1.png").arg(p)},
            {QStringLiteral("userDisplayName"), QStringLiteral("作者%1").arg(p)},
            {QStringLiteral("content"), QStringLiteral("今天天气很好，拍了几张照片和大家分享。").repeated(4)},
            {QStringLiteral("location"), QJsonObject{{QStringLiteral("name"), QStringLiteral("西湖")},
                                                     {QStringLiteral("address"), QStringLiteral("杭州市西湖区")},
                                                     {QStringLiteral("latitude"), 30.2431},
                                                     {QStringLiteral("longitude"), 120.1507}}},
            {QStringLiteral("visibilityType"), QStringLiteral("PUBLIC")},
            {QStringLiteral("createdAt"), 1'700'000'000'000LL + p * 60'000},
            {QStringLiteral("medias"), medias},
            {QStringLiteral("likes"), likes},
            {QStringLiteral("comments"), comments}});
    }
    const QJsonObject body{
        {QStringLiteral("code"), 200},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("moments"), posts}, {QStringLiteral("hasMore"), true}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

const QByteArray& momentsBenchBody() {
    static const QByteArray body = momentsPageBody();
    return body;
}

void BM_JsonDecodeOfBody(benchmark::State& state) {
    const QByteArray& body = momentsBenchBody();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(doc.isObject());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_JsonDecodeOfBody)->Unit(benchmark::kMillisecond);

// A big page: read on a worker straight from the body, then one cache
// record per post.
void BM_BodyToCacheRecords(benchmark::State& state) {
    const QByteArray& body = momentsBenchBody();
    for (auto _ : state) {
        const qv::MomentBodyRead read = qv::MomentPage::readBody(body, kMomentsBenchPosts);
        QList<qv::Moment> records;
        records.reserve(read.page.moments.size());
        for (const qv::Moment& moment : read.page.moments) records.append(qv::toCacheRecord(moment));
        benchmark::DoNotOptimize(records.size());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_BodyToCacheRecords)->Unit(benchmark::kMillisecond);

// The HTTP client's decode of every JSON reply into the variant tree, which
// it does on the UI thread whatever the page's size.
void BM_HttpDecodeToVariantTree(benchmark::State& state) {
    const QByteArray& body = momentsBenchBody();
    for (auto _ : state) {
        const QVariant decoded = QVariant(QJsonDocument::fromJson(body).object().toVariantMap());
        benchmark::DoNotOptimize(decoded.isValid());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_HttpDecodeToVariantTree)->Unit(benchmark::kMillisecond);

// The UI thread's part once the worker hands the strict page back.
void BM_CacheRecordsOfStrictPage(benchmark::State& state) {
    const qv::MomentPage page = qv::MomentPage::readBody(momentsBenchBody(), kMomentsBenchPosts).page;
    for (auto _ : state) {
        QList<qv::Moment> records;
        records.reserve(page.moments.size());
        for (const qv::Moment& moment : page.moments) records.append(qv::toCacheRecord(moment));
        benchmark::DoNotOptimize(records.size());
    }
}
BENCHMARK(BM_CacheRecordsOfStrictPage)->Unit(benchmark::kMillisecond);

// A small page's road (a big page's before): decode, the variant tree, the
// strict page read from it, then one cache record per post.
void BM_BodyToStrictToCacheRecords(benchmark::State& state) {
    const QByteArray& body = momentsBenchBody();
    for (auto _ : state) {
        const QVariant decoded = QJsonDocument::fromJson(body).toVariant();
        const qv::MomentPage page = qv::MomentPage::fromResponse(decoded, kMomentsBenchPosts);
        QList<qv::Moment> records;
        records.reserve(page.moments.size());
        for (const qv::Moment& moment : page.moments) records.append(qv::toCacheRecord(moment));
        benchmark::DoNotOptimize(records.size());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_BodyToStrictToCacheRecords)->Unit(benchmark::kMillisecond);

// The two typed reads alone, from the variant form, to show where the time
// of the whole path goes.
void BM_StrictToCacheRecordsOnly(benchmark::State& state) {
    const QVariant decoded = QJsonDocument::fromJson(momentsBenchBody()).toVariant();
    for (auto _ : state) {
        const qv::MomentPage page = qv::MomentPage::fromResponse(decoded, kMomentsBenchPosts);
        QList<qv::Moment> records;
        records.reserve(page.moments.size());
        for (const qv::Moment& moment : page.moments) records.append(qv::toCacheRecord(moment));
        benchmark::DoNotOptimize(records.size());
    }
}
BENCHMARK(BM_StrictToCacheRecordsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A wrong fixture would time an early failure: check it reads whole once.
    const qv::MomentPage check =
        qv::MomentPage::fromResponse(QJsonDocument::fromJson(momentsBenchBody()).toVariant(), kMomentsBenchPosts);
    if (check.moments.size() != kMomentsBenchPosts || check.moments.front().comments.size() != kMomentsBenchComments ||
        check.moments.front().medias.size() != kMomentsBenchMedias ||
        qv::MomentPage::readBody(momentsBenchBody(), kMomentsBenchPosts).page.moments != check.moments) {
        std::fprintf(stderr, "the bench page did not read as %d posts\n", kMomentsBenchPosts);
        return 1;
    }
    std::printf("body: %lld bytes\n", static_cast<long long>(momentsBenchBody().size()));
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double decode = reporter.timeOf("BM_JsonDecodeOfBody");
    const double direct = reporter.timeOf("BM_BodyToCacheRecords");
    const double tree = reporter.timeOf("BM_HttpDecodeToVariantTree");
    const double handover = reporter.timeOf("BM_CacheRecordsOfStrictPage");
    const double whole = reporter.timeOf("BM_BodyToStrictToCacheRecords");
    const double typed = reporter.timeOf("BM_StrictToCacheRecordsOnly");
    if (decode > 0 && direct > 0 && tree > 0 && handover > 0 && whole > 0 && typed > 0) {
        std::printf(
            "\nbody to cache records, read from the body / JSON decode alone: %.2f\n"
            "  of it on the UI thread (cache records of the strict page): %.2f\n"
            "the HTTP client's variant tree (UI thread) / JSON decode alone: %.2f\n"
            "body through the variant tree to cache records / JSON decode alone: %.2f\n"
            "strict + cache reads from the variant tree / JSON decode alone: %.2f\n",
            direct / decode, handover / decode, tree / decode, whole / decode, typed / decode);
    }
    benchmark::Shutdown();
    return 0;
}
