// The picture and video viewer: opening it on a conversation of 2,000 media
// messages (the gallery items built from the messages, the page made and its
// first frame drawn) against a plain copy of the same items, and the peak
// memory of paging through 50 large pictures the way the viewer decodes them
// (96 px thumbnails for the strip, one full picture at a time) against a
// single full decode.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QTemporaryDir>
#include <QVariantList>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "media/video_playback.h"
#include "ratio_reporter.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/media/image_viewer_page_state.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_image_provider.h"
#include "ui/messages/message_row.h"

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

// The conversation's messages as the chat's controller holds them, newest
// first: four pictures to a video, every one from the peer. The addresses
// are on a closed loopback port, so no picture ever arrives.
const QVariantList& viewerBenchMessages() {
    static QVariantList messages;
    if (messages.isEmpty()) {
        for (int i = kViewerItems - 1; i >= 0; --i) {
            const bool video = i % 5 == 4;
            const QString id = QStringLiteral("m%1").arg(i);
            const QString base = QStringLiteral("http://127.0.0.1:9/chat/") + id;
            const QJsonObject content{{"url", base + (video ? ".mp4" : ".jpg")},
                                      {"thumbnailUrl", base + "_thumb.jpg"},
                                      {"width", 1280},
                                      {"height", 960},
                                      {"ext", video ? "mp4" : "jpg"}};
            messages.append(
                QVariantMap{{"id", id},
                            {"seqId", i + 1},
                            {"contentType", video ? 3 : 1},
                            {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))},
                            {"isMe", false},
                            {"senderId", "peer"}});
        }
    }
    return messages;
}

// The content part of each message's row, as the chat's rows hold it from
// the moment the messages are listed (made once, before any open).
const QHash<QString, qv::MessageContentView>& viewerBenchRowViews() {
    static QHash<QString, qv::MessageContentView> views;
    if (views.isEmpty()) {
        qv::NoMeetingStates meetings;
        for (const QVariant& m : viewerBenchMessages()) {
            views.insert(m.toMap().value("id").toString(), qv::ui::buildMessageContentView(m.toMap(), false, meetings));
        }
    }
    return views;
}

const qv::MessageContentView* viewerBenchRowView(const QString& id, const QVariantMap&) {
    const auto& views = viewerBenchRowViews();
    const auto it = views.constFind(id);
    return it == views.cend() ? nullptr : &*it;
}

const char* kViewerBenchHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: win
    width: 1000; height: 700; visible: true
    property QtObject gallery: null
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: ImageViewerPage { gallery: win.gallery }
    }
    function openViewer(gallery) {
        win.gallery = gallery
        loader.active = true
    }
    function closeViewer() { loader.active = false }
}
)";

// Spins the event loop until the window has drawn one more frame.
void viewerBenchNextFrame(QQuickWindow* window) {
    QEventLoop loop;
    const auto done = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
    QObject::disconnect(done);
}

// The whole open as the chat does it on a tap: the gallery pass over the
// loaded messages, handed to the page as one object, the page made on the
// tapped picture, and its first frame drawn (software scene graph,
// offscreen).
void BM_ViewerOpenFromMessages(benchmark::State& state) {
    const QVariantList& messages = viewerBenchMessages();
    QQmlApplicationEngine engine;
    qv::ui::registerMediaImageProvider(engine);
    engine.loadData(kViewerBenchHost);
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        state.SkipWithError("the viewer's host did not load");
        return;
    }
    viewerBenchRowViews();
    viewerBenchNextFrame(window);
    for (auto _ : state) {
        QList<qv::GalleryMediaItem> items = qv::ui::ChatPageState::galleryMediaOf(messages, viewerBenchRowView);
        const int index =
            qv::ui::ChatPageState::galleryMediaIndexOf(items, QStringLiteral("m%1").arg(kViewerItems - 2));
        auto gallery = std::make_unique<qv::ui::MediaGallery>(std::move(items), index);
        QMetaObject::invokeMethod(window, "openViewer", Q_ARG(QVariant, QVariant::fromValue<QObject*>(gallery.get())));
        viewerBenchNextFrame(window);
        state.PauseTiming();
        // The chat's gallery object goes with the script's next collection,
        // not in the frame of the tap: its items are freed outside the timing.
        QMetaObject::invokeMethod(window, "closeViewer");
        window->setProperty("gallery", QVariant::fromValue<QObject*>(nullptr));
        gallery.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        viewerBenchNextFrame(window);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewerOpenFromMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Of it, the gallery pass alone: from the rows, as the chat does it, and
// from the messages' own contents (a chat whose rows are not made yet).
void BM_GalleryItemsFromMessages(benchmark::State& state) {
    const QVariantList& messages = viewerBenchMessages();
    viewerBenchRowViews();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::ui::ChatPageState::galleryMediaOf(messages, viewerBenchRowView));
    }
}
BENCHMARK(BM_GalleryItemsFromMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GalleryItemsFromContents(benchmark::State& state) {
    const QVariantList& messages = viewerBenchMessages();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::ui::ChatPageState::galleryMediaOf(messages));
    }
}
BENCHMARK(BM_GalleryItemsFromContents)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    // Offscreen with the software scene graph, as the view tests draw.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // The offscreen platform serves a window's request for a frame with a
    // 5 ms timer (a display serves it at its refresh); that wait is no work
    // of the open, so the frame is asked for at once. QT_QPA_UPDATE_IDLE_TIME=5
    // measures the platform's way.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double whole = reporter.timeOf("BM_ViewerOpenFromMessages/real_time");
    const double open = reporter.timeOf("BM_ViewerOpen/real_time");
    const double copy = reporter.timeOf("BM_PlainListCopy/real_time");
    const double fromRows = reporter.timeOf("BM_GalleryItemsFromMessages/real_time");
    const double fromContents = reporter.timeOf("BM_GalleryItemsFromContents/real_time");
    if (whole > 0 && copy > 0) {
        std::printf(
            "\nviewer open from the messages to its first frame / plain list copy: %.2f (%.2f ms against a "
            "16 ms frame)\n",
            whole / copy, whole);
    }
    if (fromRows > 0 && fromContents > 0) {
        std::printf("of it, the gallery pass from the rows / from the contents: %.2f (%.2f ms against %.2f ms)\n",
                    fromRows / fromContents, fromRows, fromContents);
    }
    if (open > 0 && copy > 0) {
        std::printf("of it, the viewer's state alone / plain list copy: %.2f (%.2f ms)\n", open / copy, open);
    }
    benchmark::Shutdown();
    return 0;
}
