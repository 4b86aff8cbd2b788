// Sending media: the streamed PUT of a 2 GiB sparse file to a loopback
// bucket against a raw socket copy of the same bytes to the same bucket;
// the 512 px upload thumbnail of an 8000 x 6000 JPEG (scaled decoding)
// against a full decode scaled afterwards; the picture editor's burn-in of
// 100 strokes on 4000 x 3000 with its encoding. Each case reports the
// growth of the peak resident set it caused.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bucket_put_server.h"
#include "media/object_put.h"
#include "ratio_reporter.h"
#include "ui/composer/edited_image.h"
#include "media/processing/media_processing_service.h"

namespace {

constexpr qint64 kPutBytes = 2LL * 1024 * 1024 * 1024;
constexpr qint64 kCopyChunk = 256 * 1024;

QTemporaryDir& uploadBenchDir() {
    static QTemporaryDir dir;
    return dir;
}

long uploadBenchStatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

// A fresh peak: the kernel sets the peak resident set back to the current one.
long uploadBenchResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return uploadBenchStatusKb("VmRSS");
}

void uploadBenchRss(benchmark::State& state, long before) {
    state.counters["peak_rss_growth_MB"] = static_cast<double>(uploadBenchStatusKb("VmHWM") - before) / 1024.0;
}

QString sparseFile() {
    static QString path;
    if (path.isEmpty()) {
        path = uploadBenchDir().filePath("sparse.bin");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.resize(kPutBytes);
    }
    return path;
}

// The bucket: counts and hashes a body this large, keeps none of it.
qv::server::BucketPutServer& bucket() {
    static qv::server::BucketPutServer server(
        [](const QString&, const QString&, const QByteArray&, const QByteArray&) {});
    if (!server.isListening()) server.listen();
    return server;
}

void waitFor(const bool& done) {
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// The client's road: the object PUT streamed from disk.
void BM_StreamedPut(benchmark::State& state) {
    const QString path = sparseFile();
    qv::ObjectPutClient client;
    const long before = uploadBenchResetPeak();
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        auto run = [](qv::ObjectPutClient* c, QString url, QString p, bool* d, bool* good) -> QCoro::Task<void> {
            auto put = c->putFile(url, "application/octet-stream", p, kPutBytes, {},
                                  std::make_shared<qv::UploadCancelToken>());
            const std::optional<qv::HttpError> error = co_await std::move(put);
            *good = !error;
            *d = true;
        }(&client, bucket().putUrl("primary", "bench/streamed.bin"), path, &done, &ok);
        waitFor(done);
        if (!ok) state.SkipWithError("the PUT failed");
    }
    uploadBenchRss(state, before);
    state.SetBytesProcessed(state.iterations() * kPutBytes);
}
BENCHMARK(BM_StreamedPut)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The yardstick: the same request written by hand on a socket, the file
// read in pieces and written as the socket drains.
void BM_RawSocketCopy(benchmark::State& state) {
    const QString path = sparseFile();
    const long before = uploadBenchResetPeak();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), bucket().port());
        socket.waitForConnected(5000);
        socket.write("PUT /put/primary/bench/raw.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                     QByteArray::number(kPutBytes) + "\r\nContent-Type: application/octet-stream\r\n\r\n");
        bool answered = false;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answered = true; });
        const auto feed = [&] {
            while (!file.atEnd() && socket.bytesToWrite() < 4 * kCopyChunk) socket.write(file.read(kCopyChunk));
        };
        QObject::connect(&socket, &QTcpSocket::bytesWritten, feed);
        feed();
        waitFor(answered);
    }
    uploadBenchRss(state, before);
    state.SetBytesProcessed(state.iterations() * kPutBytes);
}
BENCHMARK(BM_RawSocketCopy)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

QString largeJpeg() {
    static QString path;
    if (path.isEmpty()) {
        path = uploadBenchDir().filePath("large.jpg");
        QImage picture(8000, 6000, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient fill(0, 0, 8000, 6000);
        fill.setColorAt(0, Qt::darkBlue);
        fill.setColorAt(1, Qt::yellow);
        painter.fillRect(picture.rect(), fill);
        painter.end();
        picture.save(path, "JPEG", 90);
    }
    return path;
}

// The send road's thumbnail: decoded at its size, then encoded.
void BM_UploadThumbnailScaled(benchmark::State& state) {
    const QString path = largeJpeg();
    const long before = uploadBenchResetPeak();
    for (auto _ : state) {
        const qv::ProcessedImage processed = qv::MediaProcessingService::processImageNow(path);
        if (!processed.thumbnailJpeg) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(processed.thumbnailJpeg);
    }
    uploadBenchRss(state, before);
}
BENCHMARK(BM_UploadThumbnailScaled)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the whole picture decoded, then scaled and encoded alike.
void BM_UploadThumbnailFullDecode(benchmark::State& state) {
    const QString path = largeJpeg();
    // The whole picture is past Qt's default allocation limit: without a
    // higher one the yardstick would decode nothing.
    QImageReader::setAllocationLimit(512);
    const long before = uploadBenchResetPeak();
    for (auto _ : state) {
        const QImage whole(path);
        if (whole.isNull()) state.SkipWithError("the picture did not decode");
        const QImage thumb = whole.scaled(512, 384, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        thumb.save(&buffer, "JPEG", 75);
        benchmark::DoNotOptimize(jpeg);
    }
    uploadBenchRss(state, before);
}
BENCHMARK(BM_UploadThumbnailFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

QList<qv::ui::ImageEditorStroke> hundredStrokes() {
    QRandomGenerator random(7);
    QList<qv::ui::ImageEditorStroke> strokes;
    for (int i = 0; i < 100; ++i) {
        qv::ui::ImageEditorStroke s;
        s.color = QColor(0xFF, 0x52, 0x52);
        s.widthFactor = 0.004;
        for (int j = 0; j < 40; ++j) s.points.append(QPointF(random.generateDouble(), random.generateDouble()));
        strokes.append(s);
    }
    return strokes;
}

// The editor's confirm: 100 strokes of 40 points burnt into a 4000 x 3000
// photo, then encoded (arg 1: JPEG q92, arg 0: PNG).
void BM_BurnInAndEncode(benchmark::State& state) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(120, 140, 160));
    const QList<qv::ui::ImageEditorStroke> strokes = hundredStrokes();
    const bool jpeg = state.range(0) == 1;
    const long before = uploadBenchResetPeak();
    for (auto _ : state) {
        const QImage burnt = qv::ui::burnInStrokes(photo, strokes);
        const QByteArray bytes = qv::ui::encodeEditedImage(burnt, jpeg);
        benchmark::DoNotOptimize(bytes);
    }
    uploadBenchRss(state, before);
}
BENCHMARK(BM_BurnInAndEncode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of the burn-in: the same picture encoded without strokes.
void BM_EncodeOnly(benchmark::State& state) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(120, 140, 160));
    const bool jpeg = state.range(0) == 1;
    for (auto _ : state) {
        const QByteArray bytes = qv::ui::encodeEditedImage(photo, jpeg);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EncodeOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* label, const char* a, const char* b) {
        const double x = reporter.timeOf(a);
        const double y = reporter.timeOf(b);
        if (x > 0 && y > 0) std::printf("%s: %.3f\n", label, x / y);
    };
    std::printf("\n");
    ratio("streamed PUT / raw socket copy", "BM_StreamedPut/iterations:2/real_time",
          "BM_RawSocketCopy/iterations:2/real_time");
    ratio("scaled thumbnail / full decode", "BM_UploadThumbnailScaled/real_time",
          "BM_UploadThumbnailFullDecode/real_time");
    ratio("burn-in + JPEG / JPEG alone", "BM_BurnInAndEncode/1/real_time", "BM_EncodeOnly/1/real_time");
    ratio("burn-in + PNG / PNG alone", "BM_BurnInAndEncode/0/real_time", "BM_EncodeOnly/0/real_time");
    benchmark::Shutdown();
    return 0;
}
