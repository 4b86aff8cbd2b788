#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "core/base/clock.h"
#include "core/net/net_fixture.h"
#include "core/net/shared_flight.h"
#include "media/voice_player.h"
#include "fake_voice_adapter.h"
#include "media_test_support.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::runTask;

using test::FakeVoiceAdapter;

class VoicePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scoped = std::make_unique<ScopedClock>(&clock);
        VoicePlayerOptions options;
        options.playerFactory = [this] {
            auto a = std::make_unique<FakeVoiceAdapter>();
            fake = a.get();
            return a;
        };
        options.cacheDirectory = [this] { return dir.filePath("voice_cache"); };
        options.download = [this](QString url, QString path) -> QCoro::Task<void> {
            downloads << url;
            if (url == heldUrl) {
                const std::shared_ptr<SharedFlight<bool>> gate = held;
                co_await gate->wait();
            }
            if (!failDownloads) {
                test::writeFile(path, "voice-bytes");
            }
            co_return;
        };
        options.ownFolders = {dir.path()};
        options.log.warn = [this](const QString& cat, const QString& event, const QVariantMap&) {
            logLines << cat + " " + event;
        };
        player = std::make_unique<VoicePlayer>(options);
        QObject::connect(player.get(), &VoicePlayer::stateChanged,
                         [this](const VoicePlaybackState& s) { states << s; });
    }
    void TearDown() override {
        player.reset();
        scoped.reset();
    }
    void toggle(const QString& url) { runTask(player->toggle(url)); }
    void position(qint64 ms) { Q_EMIT fake->positionChanged(ms); }
    int logCount(const QString& part) const {
        return static_cast<int>(
            std::count_if(logLines.begin(), logLines.end(), [&](const QString& l) { return l.contains(part); }));
    }

    ManualClock clock;
    std::unique_ptr<ScopedClock> scoped;
    QTemporaryDir dir;
    std::unique_ptr<VoicePlayer> player;
    FakeVoiceAdapter* fake = nullptr;
    QStringList downloads;
    bool failDownloads = false;
    // The download of heldUrl waits until held is resolved.
    QString heldUrl;
    std::shared_ptr<SharedFlight<bool>> held = std::make_shared<SharedFlight<bool>>();
    QList<VoicePlaybackState> states;
    QStringList logLines;
};

const QString kA = "https://h/voice/a.MP3?sig=1";
const QString kB = "https://h/voice/b";

TEST_F(VoicePlayerTest, PauseKeepsProgressAndTheNextTogglePlaysFromTheStart) {
    toggle(kA);
    EXPECT_EQ(player->state(), (VoicePlaybackState{kA, true, 0.0, false}));
    EXPECT_EQ(fake->calls.filter("loadFile").size(), 1);  // from the cache download
    position(2500);
    EXPECT_DOUBLE_EQ(player->state().progress, 0.25);
    toggle(kA);
    EXPECT_EQ(player->state(), (VoicePlaybackState{kA, false, 0.25, false}));
    fake->calls.clear();
    toggle(kA);
    EXPECT_EQ(fake->calls, QStringList({"stop", "loadFile:" + fake->calls.value(1).mid(9), "play"}));
    EXPECT_TRUE(player->state().isPlaying);
    EXPECT_EQ(downloads.size(), 1);  // the cached copy is used again
    position(100);                   // from the start: not a jump backwards
    EXPECT_TRUE(player->state().isPlaying);
}

TEST_F(VoicePlayerTest, AnotherVoiceStopsTheFirst) {
    toggle(kA);
    position(3000);
    states.clear();
    fake->calls.clear();
    toggle(kB);
    EXPECT_EQ(fake->calls.value(0), "stop");
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first(), (VoicePlaybackState{kB, false, 0.0, true}));
    EXPECT_EQ(player->state(), (VoicePlaybackState{kB, true, 0.0, false}));
    EXPECT_TRUE(downloads.last() == kB);
}

TEST_F(VoicePlayerTest, EndsOfPlayback) {
    struct Case {
        const char* name;
        QList<qint64> positions;
        qint64 advanceMs;
        bool completed;
    };
    const QList<Case> cases{
        {"position reaches the duration", {1000, 10'000}, 0, true},
        {"jump backwards while playing", {5000, 4700}, 0, true},
        {"small step back is noise", {5000, 4900}, 0, false},
        {"watchdog near the end", {8500}, VoicePlayer::kWatchdogMs, true},
        {"positions keep the watchdog away", {8500}, VoicePlayer::kWatchdogMs - 1, false},
        {"no watchdog before 80 %", {7000}, 10 * VoicePlayer::kWatchdogMs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toggle(kA);
        ASSERT_TRUE(player->state().isPlaying);
        fake->calls.clear();
        for (const qint64 p : c.positions) {
            position(p);
        }
        clock.advance(c.advanceMs);
        EXPECT_EQ(!player->state().isPlaying, c.completed);
        if (c.completed) {
            EXPECT_DOUBLE_EQ(player->state().progress, 0.0);
            // The sound stops with the bubble.
            EXPECT_TRUE(test::waitUntil([&] { return fake->calls.contains("stop"); }));
            position(9000);  // late events change nothing
            EXPECT_FALSE(player->state().isPlaying);
        } else {
            toggle(kA);  // pause
            EXPECT_FALSE(player->watchdogArmed());
        }
        toggle(kB);  // reset to another voice for the next case
        toggle(kB);
    }
    EXPECT_GE(logCount("VoiceDbg pos="), 1);
    EXPECT_EQ(logCount("VoiceDbg watchdog -> markCompleted"), 1);
}

TEST_F(VoicePlayerTest, SeekingBackwardsMovesThePositionAndKeepsPlaying) {
    toggle(kA);
    position(6000);
    player->seekToFraction(0.1);
    EXPECT_TRUE(fake->calls.contains("seek:1000"));
    EXPECT_DOUBLE_EQ(player->state().progress, 0.1);
    position(1100);
    EXPECT_TRUE(player->state().isPlaying);
    EXPECT_DOUBLE_EQ(player->state().progress, 0.11);
    player->seekToFraction(1.5);
    EXPECT_TRUE(fake->calls.contains("seek:10000"));

    VoicePlayerOptions bare;
    bare.playerFactory = [] { return std::make_unique<FakeVoiceAdapter>(); };
    VoicePlayer idle(bare);
    idle.seekToFraction(0.5);  // nothing loaded: nothing to do
    EXPECT_EQ(idle.adapter(), nullptr);
}

TEST_F(VoicePlayerTest, LocalCopiesAndTheCache) {
    // A recording of the user's own message plays from its file.
    const QString recording = dir.filePath("rec.m4a");
    test::writeFile(recording, "rec");
    player->rememberLocalFile(kB, recording);
    toggle(kB);
    EXPECT_TRUE(fake->calls.contains("loadFile:rec.m4a"));
    EXPECT_TRUE(downloads.isEmpty());

    // Gone: the cache is used. A cache file of length 0 is downloaded again.
    QFile::remove(recording);
    const auto cached = runTask(player->cachedFileFor(kB));
    ASSERT_TRUE(cached.has_value());
    EXPECT_TRUE(cached->endsWith(".aac"));
    EXPECT_EQ(downloads.size(), 1);
    test::writeFile(*cached, "");
    VoicePlayerOptions again;
    again.playerFactory = [] { return std::make_unique<FakeVoiceAdapter>(); };
    again.cacheDirectory = [this] { return dir.filePath("voice_cache"); };
    again.download = [this](QString url, QString path) -> QCoro::Task<void> {
        downloads << url;
        test::writeFile(path, "voice-bytes");
        co_return;
    };
    VoicePlayer second(again);
    EXPECT_EQ(runTask(second.cachedFileFor(kB)), cached);
    EXPECT_EQ(downloads.size(), 2);

    EXPECT_TRUE(runTask(player->cachedFileFor("https://h/v/c.ogg"))->endsWith(".ogg"));
}

// The voice cache is kept under its size: trimmed when first looked into,
// and whenever a download passes the limit, the voice played least
// recently going first (a voice played again counts as new, whenever it
// was fetched).
TEST_F(VoicePlayerTest, TheCacheStaysUnderItsLimitLeastRecentlyPlayedFirst) {
    const QString folder = dir.filePath("voice_cache");
    const auto cacheFile = [&](const QString& url, const QString& ext) {
        return QDir(folder).filePath(
            QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex()) + ext);
    };
    const auto oldFile = [](const QString& path, int hoursAgo) {
        test::writeFile(path, "8 bytes.");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo);
        ASSERT_TRUE(f.setFileTime(then, QFileDevice::FileModificationTime));
        ASSERT_TRUE(f.setFileTime(then, QFileDevice::FileAccessTime));
    };
    QDir().mkpath(folder);
    const QString oldest = QDir(folder).filePath("oldest.aac");
    const QString older = QDir(folder).filePath("older.aac");
    const QString fetchedLongAgo = cacheFile(kB, ".aac");
    oldFile(oldest, 5);
    oldFile(fetchedLongAgo, 4);
    oldFile(older, 3);

    VoicePlayerOptions small;
    small.playerFactory = [] { return std::make_unique<FakeVoiceAdapter>(); };
    small.cacheDirectory = [&] { return folder; };
    small.cacheMaxBytes = 20;
    small.download = [this](QString url, QString path) -> QCoro::Task<void> {
        downloads << url;
        test::writeFile(path, "voice-bytes");  // 11 bytes
        co_return;
    };
    VoicePlayer limited(small);

    // 24 bytes at the first look: the oldest goes; kB plays from the cache.
    EXPECT_EQ(runTask(limited.cachedFileFor(kB)), fetchedLongAgo);
    EXPECT_TRUE(downloads.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_TRUE(QFileInfo::exists(older));

    // kA's download takes the folder to 27 bytes: the voice played least
    // recently goes, not kB's older download, nor the new one.
    const auto fetched = runTask(limited.cachedFileFor(kA));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(downloads, QStringList{kA});
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(fetchedLongAgo));
    EXPECT_TRUE(QFileInfo::exists(*fetched));
}

TEST_F(VoicePlayerTest, SourcesThatAreRefused) {
    // A voice naming a local path of another's making is not opened.
    toggle("/etc/passwd");
    EXPECT_TRUE(fake->calls.filter("load").isEmpty());
    EXPECT_EQ(player->state(), (VoicePlaybackState{"/etc/passwd", false, 0.0, false}));
    EXPECT_EQ(logCount("[VoicePlayer] setSource error: "), 1);

    // A failing download never hands the URL to the player to fetch by
    // itself (past the download's bounds and URL checks): nothing is
    // loaded, the toggle ends and says why.
    failDownloads = true;
    toggle(kA);
    EXPECT_TRUE(fake->calls.filter("load").isEmpty());
    EXPECT_FALSE(fake->calls.contains("play"));
    EXPECT_EQ(player->state(), (VoicePlaybackState{kA, false, 0.0, false}));
    EXPECT_EQ(logCount("[VoicePlayer] setSource error: "), 2);

    // A failing load of the cached file ends the toggle too.
    failDownloads = false;
    fake->failLoads = true;
    toggle(kB);
    EXPECT_FALSE(fake->calls.filter("loadFile:").isEmpty());
    EXPECT_FALSE(fake->calls.contains("play"));
    EXPECT_EQ(player->state(), (VoicePlaybackState{kB, false, 0.0, false}));
}

// A second tap while the first voice is still downloading wins: the first
// download, ending later, neither loads nor plays its voice.
TEST_F(VoicePlayerTest, ALaterTapWinsOverAnEarlierDownload) {
    heldUrl = kA;
    auto first = test::start(player->toggle(kA));
    ASSERT_TRUE(test::waitUntil([&] { return downloads.contains(kA); }));
    toggle(kB);
    EXPECT_EQ(player->state(), (VoicePlaybackState{kB, true, 0.0, false}));
    held->resolve(true);
    ASSERT_TRUE(test::waitUntil([&] { return first->done; }));
    EXPECT_EQ(player->state(), (VoicePlaybackState{kB, true, 0.0, false}));
    EXPECT_EQ(fake->calls.filter("loadFile").size(), 1) << fake->calls.join(",").toStdString();
    EXPECT_EQ(fake->calls.filter("play").size(), 1);
}

// A cached file the player cannot read is dropped and fetched again once;
// a voice that cannot be played at all says so.
TEST_F(VoicePlayerTest, ABrokenCachedFileIsFetchedAgainAndAFailureIsReported) {
    toggle(kA);
    ASSERT_EQ(downloads.size(), 1);
    toggle(kA);  // pause
    QStringList failed;
    QObject::connect(player.get(), &VoicePlayer::playbackFailed, [&](const QString& url) { failed << url; });
    fake->failLoadsOnce = 1;
    toggle(kB);
    EXPECT_EQ(downloads, (QStringList{kA, kB, kB}));
    EXPECT_EQ(player->state(), (VoicePlaybackState{kB, true, 0.0, false}));
    EXPECT_TRUE(failed.isEmpty());

    fake->failLoads = true;
    toggle(kA);
    EXPECT_EQ(failed, QStringList{kA});
    EXPECT_FALSE(player->state().isPlaying);
    EXPECT_FALSE(player->state().isLoading);
}

TEST(VoiceFiles, ExtensionsAndLocalSources) {
    const QList<QPair<QString, QString>> cases{
        {"https://h/a.MP3?x=1", ".mp3"}, {"https://h/a.m4a", ".m4a"}, {"https://h/a.wav#t", ".wav"},
        {"https://h/a.webm", ".webm"},   {"https://h/a", ".aac"},     {"https://h/a.flac", ".aac"},
    };
    for (const auto& [url, ext] : cases) {
        EXPECT_EQ(voiceFileExtension(url), ext) << url.toStdString();
    }
    EXPECT_TRUE(isLocalVoiceSource("/a/b"));
    EXPECT_TRUE(isLocalVoiceSource("file:///a/b"));
    EXPECT_FALSE(isLocalVoiceSource("C:/a/b"));
    EXPECT_EQ(stripFileScheme("file:///a/b"), "/a/b");
}

}  // namespace
}  // namespace qv
