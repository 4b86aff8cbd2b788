#include <gtest/gtest.h>

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/net/net_fixture.h"
#include "media/mpv_library.h"
#include "media/mpv_voice_adapter.h"
#include "media/voice_player.h"
#include "media_store.h"

namespace qv {
namespace {

// A mono 16-bit PCM WAV of a tone.
QByteArray toneWav(int ms) {
    const int rate = 8000;
    const int samples = rate * ms / 1000;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i) {
        out << static_cast<qint16>((i % 20 < 10) ? 8000 : -8000);
    }
    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    w << static_cast<quint32>(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
    w.writeRawData("data", 4);
    w << static_cast<quint32>(pcm.size());
    wav.append(pcm);
    return wav;
}

bool engineLibraryMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// A note as the check writes it, with the entry points of the note it wrote.
QByteArray recordOf(const QString& path, const QByteArray& entryPoints) {
    const QFileInfo info(path);
    return path.toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' + entryPoints;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The boot's check must leave the engine's libraries unmapped: a session
// that plays nothing would otherwise carry them all. The engine is then
// still loaded for good by the first player.
TEST(MediaEngineLibraryTest, TheBootCheckLoadsTheEngineWithoutKeepingIt) {
    ASSERT_FALSE(engineLibraryMapped()) << "this test needs a process of its own";
    QString error = QStringLiteral("not set");
    ASSERT_TRUE(mpvLibraryLoads(&error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(engineLibraryMapped());
    EXPECT_TRUE(mpvLibrary().error.isEmpty()) << mpvLibrary().error.toStdString();
    EXPECT_TRUE(engineLibraryMapped());
}

// A check that loaded the engine notes the file it found; the next check
// trusts that note only while the file is the same one.
TEST(MediaEngineLibraryTest, TheCheckIsTrustedOnlyForTheFileItFound) {
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("media_engine_check"));
    ASSERT_TRUE(mpvLibraryLoads(nullptr, record));
    const QByteArray found = readAll(record);
    const QList<QByteArray> lines = found.split('\n');
    ASSERT_EQ(lines.size(), 4) << found.toStdString();
    const QString engine = QString::fromUtf8(lines[0]);
    const QByteArray entryPoints = lines[3];
    ASSERT_TRUE(engine.contains(QStringLiteral("libmpv.so"))) << found.toStdString();
    EXPECT_TRUE(entryPoints.startsWith("mpv_create ")) << found.toStdString();
    EXPECT_EQ(found, recordOf(engine, entryPoints));

    // A note that still holds answers without a load: shown with a note
    // of a file that is no engine at all.
    const QString standIn = dir.filePath(QStringLiteral("stand-in.so"));
    writeAll(standIn, "not a library");
    writeAll(record, recordOf(standIn, entryPoints));
    EXPECT_TRUE(mpvLibraryLoads(nullptr, record));
    EXPECT_EQ(readAll(record), recordOf(standIn, entryPoints));

    // A note that no longer holds (the file changed or went, the build
    // needs other entry points, the note is unreadable) is checked again
    // by loading, and noted anew.
    const QList<QByteArray> standInLines = recordOf(standIn, entryPoints).split('\n');
    const struct {
        const char* name;
        QByteArray note;
    } stale[] = {
        {"changed size", standInLines[0] + "\n1\n" + standInLines[2] + '\n' + entryPoints},
        {"file gone", dir.filePath(QStringLiteral("gone.so")).toUtf8() + "\n13\n0\n" + entryPoints},
        {"other entry points", recordOf(standIn, "mpv_create")},
        {"garbage", "\n\n\n"},
    };
    for (const auto& c : stale) {
        writeAll(record, c.note);
        QString error = QStringLiteral("not set");
        EXPECT_TRUE(mpvLibraryLoads(&error, record)) << c.name;
        EXPECT_TRUE(error.isEmpty()) << c.name;
        EXPECT_EQ(readAll(record), found) << c.name;
    }
}

class MpvVoiceTest : public test::NetTest {};

// One real run of the engine (no audio device): a voice served by the local
// server is downloaded into the cache, plays, reports positions and ends.
// The engine reports a position only every hundred milliseconds or more, and
// fewer under load: a voice of three seconds leaves room for several.
TEST_F(MpvVoiceTest, AServedVoicePlaysToItsEnd) {
    QString error;
    ASSERT_TRUE(mpvLibraryLoads(&error)) << error.toStdString();
    server().server().media().putObject("voices", "v1.wav", toneWav(3000), "audio/wav");
    QTemporaryDir cache;
    VoicePlayerOptions options;
    options.playerFactory = [] { return std::make_unique<MpvVoiceAdapter>(QStringLiteral("null")); };
    options.cacheDirectory = [&cache] { return cache.path(); };
    VoicePlayer player(options);
    bool sawPlaying = false;
    bool sawProgress = false;
    bool ended = false;
    std::optional<qint64> duration;
    QObject::connect(&player, &VoicePlayer::stateChanged, [&](const VoicePlaybackState& s) {
        if (s.progress > 0.0) {
            duration = player.adapter()->durationMs();
        }
        sawPlaying = sawPlaying || s.isPlaying;
        sawProgress = sawProgress || s.progress > 0.0;
        ended = ended || (sawPlaying && !s.isPlaying && !s.isLoading);
    });
    const QString url = server().url("/oss/voices/v1.wav");
    test::runTask(player.toggle(url));
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, 20000));
    EXPECT_TRUE(sawProgress);
    ASSERT_TRUE(duration.has_value());
    EXPECT_NEAR(static_cast<double>(*duration), 3000.0, 50.0);
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files).size(), 1);
}

}  // namespace
}  // namespace qv
