// The picture and video viewer: opening it on 2,000 media items against a
// plain copy of the same list, and the peak memory of paging through 50
// large pictures the way the viewer decodes them (96 px thumbnails for the
// strip, one full picture at a time) against a single full decode.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QVariantList>
#include <cstdio>
#include <fstream>
#include <string>

#include "media/video_playback.h"
#include "ratio_reporter.h"
#include "ui/media/image_viewer_page_state.h"

namespace {

constexpr int kViewerItems = 2000;
constexpr int kPagedPictures = 50;

// Four pictures to a video, as a busy chat's media tend to run.
const QVariantList& viewerBenchItems() {
    static QVariantList items;
    if (items.isEmpty()) {
        for (int i = 0; i < kViewerItems; ++i) {
            const bool video = i % 5 == 4;
            const QString id = QStringLiteral("m%1").arg(i);
            items.append(QVariantMap{{"url", "https://cdn.example.org/chat/" + id + (video ? ".mp4" : ".jpg")},
                                     {"isVideo", video},
                                     {"messageId", id},
                                     {"thumbnailUrl", "https://cdn.example.org/chat/" + id + "_thumb.jpg"},
                                     {"ext", video ? "mp4" : "jpg"},
                                     {"mime", ""},
                                     {"ownUnconfirmed", false}});
        }
    }
    return items;
}

// The viewer's state made as QML makes it, opened on the newest picture,
// with the sources of what the first frame shows: the page and the strip's
// visible cells.
void BM_ViewerOpen(benchmark::State& state) {
    const QVariantList& items = viewerBenchItems();
    for (auto _ : state) {
        qv::ui::ImageViewerPageState viewer;
        viewer.classBegin();
        viewer.setItems(items);
        viewer.setInitialIndex(kViewerItems - 2);
        viewer.componentComplete();
        QString sources = viewer.pictureSource(viewer.currentIndex());
        for (int i = kViewerItems - 8; i < kViewerItems; ++i) sources += viewer.thumbnailSource(i);
        benchmark::DoNotOptimize(sources);
        viewer.closed();
    }
}
BENCHMARK(BM_ViewerOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the same items copied into a new list, each map its own.
void BM_PlainListCopy(benchmark::State& state) {
    const QVariantList& items = viewerBenchItems();
    for (auto _ : state) {
        QVariantList copy;
        copy.reserve(items.size());
        for (const QVariant& v : items) {
            QVariantMap map = v.toMap();
            map.detach();
            copy.append(map);
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainListCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

QTemporaryDir& viewerBenchDir() {
    static QTemporaryDir dir;
    return dir;
}

// One 4000 x 3000 JPEG under 50 names.
QStringList viewerBenchPictures() {
    static QStringList paths;
    if (paths.isEmpty()) {
        const QString first = viewerBenchDir().filePath("p0.jpg");
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
        }
        image.save(first, "JPG", 85);
        paths << first;
        for (int i = 1; i < kPagedPictures; ++i) {
            const QString path = viewerBenchDir().filePath(QStringLiteral("p%1.jpg").arg(i));
            QFile::copy(first, path);
            paths << path;
        }
    }
    return paths;
}

long viewerBenchStatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

// A fresh peak: the kernel sets the peak resident set back to the current one.
long viewerBenchResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return viewerBenchStatusKb("VmHWM");
}

void viewerBenchPeak(benchmark::State& state, long before) {
    state.counters["peak_rss_growth_MB"] = static_cast<double>(viewerBenchStatusKb("VmHWM") - before) / 1024.0;
}

// The strip's 50 thumbnails decoded at 96 px and kept, then every page in
// turn decoded in full, the page left letting its picture go.
void BM_PagingFiftyPictures(benchmark::State& state) {
    const QStringList paths = viewerBenchPictures();
    QImageReader::setAllocationLimit(512);
    const long before = viewerBenchResetPeak();
    for (auto _ : state) {
        QList<QImage> strip;
        for (const QString& path : paths) {
            QImageReader reader(path);
            reader.setScaledSize(reader.size().scaled(QSize(96, 96), Qt::KeepAspectRatioByExpanding));
            strip << reader.read();
        }
        QImage page;
        for (const QString& path : paths) {
            page = QImage();
            page = QImage(path);
            benchmark::DoNotOptimize(page.constBits());
        }
        benchmark::DoNotOptimize(strip);
    }
    viewerBenchPeak(state, before);
}
BENCHMARK(BM_PagingFiftyPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The yardstick: one of those pictures decoded in full.
void BM_OneFullPicture(benchmark::State& state) {
    const QStringList paths = viewerBenchPictures();
    QImageReader::setAllocationLimit(512);
    const long before = viewerBenchResetPeak();
    for (auto _ : state) {
        QImage page(paths.first());
        benchmark::DoNotOptimize(page.constBits());
    }
    viewerBenchPeak(state, before);
}
BENCHMARK(BM_OneFullPicture)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // No player is made on a picture page; should one be asked for, it is
    // a player that plays nothing.
    qv::ui::ImageViewerPageState::setServices({});
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.timeOf("BM_ViewerOpen/real_time");
    const double copy = reporter.timeOf("BM_PlainListCopy/real_time");
    if (open > 0 && copy > 0) {
        std::printf("\nviewer open / plain list copy: %.2f (open %.2f ms against a 16 ms frame)\n", open / copy,
                    open);
    }
    benchmark::Shutdown();
    return 0;
}
