#include <gtest/gtest.h>

#include <QDataStream>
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
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << static_cast<quint32>(pcm.size());
    wav.append(pcm);
    return wav;
}

class MpvVoiceTest : public test::NetTest {};

// One real run of the engine (no audio device): a voice served by the local
// server is downloaded into the cache, plays, reports positions and ends.
// The engine reports a position only every hundred milliseconds or more, and
// fewer under load: a voice of three seconds leaves room for several.
TEST_F(MpvVoiceTest, AServedVoicePlaysToItsEnd) {
    ASSERT_TRUE(mpvLibrary().error.isEmpty()) << mpvLibrary().error.toStdString();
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
