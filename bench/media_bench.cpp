// Media: streamed deciphering of a large container against a plain AES-GCM
// pass over the same bytes (and the command-line cipher tool, when there is
// one); a thumbnail of a large JPEG decoded at its size against a full
// decode. Each case reports the growth of the resident set it caused.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "local_server.h"
#include "media/encrypted_blob.h"
#include "media/oss_failback_image_cache.h"
#include "media_store.h"
#include "ratio_reporter.h"

namespace {

// Builds a container, a large JPEG and a small PNG on first use in one temporary folder, and times
// pairs of cases over them. The writer and the readers of the container share the key, the nonce
// and the chunk size below, and must agree on its layout. Where memory is measured, a case makes
// its input first, then calls benchResetPeak, runs its loop and hands the earlier reading to
// benchRss. main finds the times again by the full benchmark names and prints the ratios.
constexpr qint64 kContainerBytes = 256LL * 1024 * 1024;
constexpr int kChunk = 64 * 1024;
const QByteArray kBenchKey(32, '\x2b');
const QByteArray kBenchNonce("0123456789ab");

QTemporaryDir& benchDir() {
    static QTemporaryDir dir;
    return dir;
}

// The resident set now ("VmRSS") or its peak ("VmHWM"), in kB.
long benchStatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        // The colon in the prefix makes the whole field name count. From "VmRSS:   51200 kB" stol
        // skips the blanks and stops at the unit, giving 51200. A field that is not found gives 0.
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return 0;
}

// A container of random plaintext written in chunks, so that making it
// costs no memory either.
QString benchContainer() {
    static QString path;
    if (!path.isEmpty()) {
        return path;
    }
    path = benchDir().filePath("big.qmb1");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    // The header comes to 4 + 1 + 1 + 2 + 12 = 20 bytes, the offset BM_PlainGcmPass seeks to;
    // change one with the other.
    QByteArray head("QMB1");
    head.append('\x01');
    head.append('\x02');
    head.append("k1");
    head.append(kBenchNonce);
    out.write(head);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(kBenchKey.constData()),
                       reinterpret_cast<const unsigned char*>(kBenchNonce.constData()));
    // The tag covers this text as well. BM_PlainGcmPass rebuilds it and BM_DecryptMediaFile passes
    // the same "big"; with different text the tag check fails.
    const QByteArray aad = (qv::currentAadPrefix() + QStringLiteral("big")).toUtf8();
    int len = 0;
    EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                      static_cast<int>(aad.size()));
    QByteArray plain(kChunk, '\0');
    QByteArray cipher(kChunk + 16, '\0');
    // 256 MB divide evenly into 4,096 chunks of 64 kB, so no round needs a shorter chunk.
    for (qint64 done = 0; done < kContainerBytes; done += kChunk) {
        RAND_bytes(reinterpret_cast<unsigned char*>(plain.data()), kChunk);
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()), kChunk);
        out.write(cipher.constData(), len);
    }
    // GCM has no padding, so this adds no bytes, but the tag can be fetched only after it.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len);
    out.write(cipher.constData(), len);
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    out.write(tag);
    return path;
}

// Starts a fresh peak: the kernel sets the peak resident set back to the
// current one. Answers the current one.
long benchResetPeak() {
    // The temporary stream closes at the end of the statement, so the reset has been written
    // before the status is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    return benchStatusKb("VmRSS");
}

void benchRss(benchmark::State& state, long before) {
    // The peak spans all iterations together, not one. From 51,200 kB before to a peak of 61,440
    // kB is 10 MB.
    state.counters["peak_rss_growth_MB"] = static_cast<double>(benchStatusKb("VmHWM") - before) / 1024.0;
}

// The client's deciphering: header, key, tag, streamed plaintext to the
// part file, rename.
void BM_DecryptMediaFile(benchmark::State& state) {
    // Fetched before benchResetPeak, so that writing the container on the first call stays out of
    // the measured peak.
    const QString container = benchContainer();
    const QString target = benchDir().filePath("big.plain");
    const long before = benchResetPeak();
    for (auto _ : state) {
        bool done = false;
        // The lambda object is gone after this statement while the coroutine may still be
        // suspended. It therefore captures nothing and takes parameters, which the coroutine frame
        // keeps.
        auto run = [](QString c, QString t, bool* d) -> QCoro::Task<void> {
            auto task =
                qv::decryptMediaFile(c, QStringLiteral("big"), t,
                                     [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return kBenchKey; });
            co_await std::move(task);
            *d = true;
        }(container, target, &done);
        // The coroutine may need the event loop to go on, so events are handled until it sets
        // done.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
    }
    benchRss(state, before);
    state.SetBytesProcessed(state.iterations() * kContainerBytes);
}
// Wall-clock time, because work on other threads does not show in this thread's CPU time. Both
// settings also become part of the name that main looks up.
BENCHMARK(BM_DecryptMediaFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The yardstick: the same bytes through the cipher library alone, file to
// file in the same chunks.
void BM_PlainGcmPass(benchmark::State& state) {
    const QString container = benchContainer();
    const long before = benchResetPeak();
    for (auto _ : state) {
        QFile in(container);
        in.open(QIODevice::ReadOnly);
        QFile out(benchDir().filePath("plain.out"));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const qint64 size = in.size();
        in.seek(size - 16);
        const QByteArray tag = in.read(16);
        in.seek(20);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(kBenchKey.constData()),
                           reinterpret_cast<const unsigned char*>(kBenchNonce.constData()));
        const QByteArray aad = (qv::currentAadPrefix() + QStringLiteral("big")).toUtf8();
        int len = 0;
        EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                          static_cast<int>(aad.size()));
        QByteArray plain(kChunk + 16, '\0');
        // Without tag and header 268,435,456 bytes remain. Capping each read by what is left keeps
        // the tag from being deciphered as data.
        qint64 left = size - 16 - 20;
        while (left > 0) {
            const QByteArray chunk = in.read(std::min<qint64>(kChunk, left));
            left -= chunk.size();
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                              reinterpret_cast<const unsigned char*>(chunk.constData()),
                              static_cast<int>(chunk.size()));
            out.write(plain.constData(), len);
        }
        // The expected tag has to be set before the final call, which answers 1 only when it
        // matches everything passed in.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(tag.constData()));
        if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len) != 1) {
            state.SkipWithError("tag mismatch");
        }
        EVP_CIPHER_CTX_free(ctx);
    }
    benchRss(state, before);
    state.SetBytesProcessed(state.iterations() * kContainerBytes);
}
BENCHMARK(BM_PlainGcmPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The command-line tool over the same bytes (counter mode: the tool has no
// authenticated mode; the client's pass adds the tag check on top).
void BM_CommandLineCipher(benchmark::State& state) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (tool.isEmpty()) {
        state.SkipWithError("no command-line cipher tool");
        return;
    }
    const QString container = benchContainer();
    for (auto _ : state) {
        QProcess p;
        // Counter mode takes a 16-byte start block, so the 12-byte nonce is filled up with 4 zero
        // bytes. The tool is given the whole file, 36 bytes of header and tag included, and its
        // output is not looked at: only the time counts, the start of the process with it.
        p.start(tool, {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-ctr"),
                       QStringLiteral("-K"), QString::fromLatin1(kBenchKey.toHex()), QStringLiteral("-iv"),
                       QString::fromLatin1((kBenchNonce + QByteArray(4, '\0')).toHex()), QStringLiteral("-in"),
                       container, QStringLiteral("-out"), benchDir().filePath("tool.out")});
        p.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * kContainerBytes);
}
BENCHMARK(BM_CommandLineCipher)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

QString benchJpeg() {
    static QString path;
    if (path.isEmpty()) {
        path = benchDir().filePath("large.jpg");
        QImage image(8000, 6000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
            }
        }
        image.save(path, "JPG", 85);
    }
    return path;
}

// The picture view's decode: scaled to the cell while reading.
void BM_ThumbnailScaledDecode(benchmark::State& state) {
    const QString path = benchJpeg();
    // Qt refuses to decode an image that needs more memory than this limit, in MB. The full
    // picture takes 8,000 x 6,000 x 4 = 192,000,000 bytes, about 183 MB, and both thumbnail cases
    // set the same limit.
    QImageReader::setAllocationLimit(512);
    const long before = benchResetPeak();
    for (auto _ : state) {
        QImageReader reader(path);
        // size() comes from the file's header, without decoding the pixels: 8,000 x 6,000 fitted
        // into 200 x 200 gives 200 x 150. It has to be set before read(), so that the JPEG decoder
        // can work at a reduced scale.
        reader.setScaledSize(reader.size().scaled(QSize(200, 200), Qt::KeepAspectRatio));
        benchmark::DoNotOptimize(reader.read());
    }
    benchRss(state, before);
}
BENCHMARK(BM_ThumbnailScaledDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the whole picture decoded, then scaled down.
void BM_ThumbnailFullDecode(benchmark::State& state) {
    const QString path = benchJpeg();
    QImageReader::setAllocationLimit(512);
    const long before = benchResetPeak();
    for (auto _ : state) {
        QImage full(path);
        // Ends at the same 200 x 150, but only after all 48 million pixels were decoded.
        benchmark::DoNotOptimize(full.scaled(QSize(200, 200), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    benchRss(state, before);
}
BENCHMARK(BM_ThumbnailFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

QString benchPicture() {
    static QString path;
    if (path.isEmpty()) {
        path = benchDir().filePath("avatar.png");
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        image.save(path, "PNG");
    }
    return path;
}

// Runs a task to its end from code that is not a coroutine. A small coroutine awaits the task and
// puts the result into the optional, while the loop handles events until it is filled. The
// optional is a local, so this must not return earlier.
template <typename T>
T benchAwait(QCoro::Task<T> task) {
    std::optional<T> out;
    auto run = [](QCoro::Task<T> t, std::optional<T>* o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
                                                             std::move(task), &out);
    while (!out) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return *out;
}

// The shared image cache once the picture is on disk: look-up and decode.
void BM_ImageCacheHit(benchmark::State& state) {
    qv::server::ServerOptions options;
    options.port = 0;
    options.seedDemoAccounts = false;
    qv::server::LocalServer server(options);
    if (!server.start()) {
        state.SkipWithError("server did not start");
        return;
    }
    QFile png(benchPicture());
    png.open(QIODevice::ReadOnly);
    server.media().putObject("primary", "pics/avatar.png", png.readAll());
    // The path repeats the two names given to putObject above; they have to change together.
    const QString url = server.origin() + QStringLiteral("/oss/primary/pics/avatar.png");
    qv::OssFailbackImageCache::Options cacheOptions;
    cacheOptions.folder = benchDir().filePath("image-cache");
    cacheOptions.candidates = [](const QString& u) { return QStringList{u}; };
    qv::OssFailbackImageCache cache(cacheOptions);
    benchAwait(cache.file(url));  // the one fetch
    for (auto _ : state) {
        const QString file = benchAwait(cache.file(url));
        benchmark::DoNotOptimize(QImage(file));
    }
}
BENCHMARK(BM_ImageCacheHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The yardstick: the same picture file decoded directly.
void BM_PlainImageLoad(benchmark::State& state) {
    // The file whose bytes BM_ImageCacheHit puts on the server, so both cases decode the same
    // picture.
    const QString path = benchPicture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QImage(path));
    }
}
BENCHMARK(BM_PlainImageLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Iterations(3) and UseRealTime() add these endings to the registered names. Changing either
    // at a BENCHMARK line means changing the name here too, or the time is looked up under a name
    // that no case has.
    const double decrypt = reporter.timeOf("BM_DecryptMediaFile/iterations:3/real_time");
    const double plain = reporter.timeOf("BM_PlainGcmPass/iterations:3/real_time");
    const double tool = reporter.timeOf("BM_CommandLineCipher/iterations:3/real_time");
    const double scaled = reporter.timeOf("BM_ThumbnailScaledDecode/real_time");
    const double full = reporter.timeOf("BM_ThumbnailFullDecode/real_time");
    if (decrypt > 0 && plain > 0) {
        std::printf("\ndeciphering / plain cipher pass: %.2f\n", decrypt / plain);
    }
    if (decrypt > 0 && tool > 0) {
        std::printf("deciphering / command-line tool: %.2f\n", decrypt / tool);
    }
    if (scaled > 0 && full > 0) {
        std::printf("scaled thumbnail / full decode: %.3f\n", scaled / full);
    }
    const double hit = reporter.timeOf("BM_ImageCacheHit/real_time");
    const double load = reporter.timeOf("BM_PlainImageLoad/real_time");
    // Both cases are registered in microseconds, so the quotient needs no conversion: 90 against
    // 60 prints 1.50.
    if (hit > 0 && load > 0) {
        std::printf("image cache hit / plain picture load: %.2f\n", hit / load);
    }
    benchmark::Shutdown();
    return 0;
}
