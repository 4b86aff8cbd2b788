/*
 * Takes a gallery video from message item to player: resolving its source, driving the preview
 * page and the image viewer, saving the file, and running the real mpv engine. A resolve yields
 * media for the built-in player, a path for the system player, or neither when it fails. The
 * fixtures build on each other: the first wires a downloader and a transfer service to the test
 * server, the next adds a manual clock and scripted players, the last a viewer with several pages.
 * Tests emit the scripted players' signals by hand and use waitUntil for work that finishes in the
 * event loop.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>

#include "core/base/clock.h"
#include "core/net/net_fixture.h"
#include "core/net/node_preferences.h"
#include "core/net/oss_url_helper.h"
#include "media/encrypted_blob.h"
#include "media/media_downloader.h"
#include "media/media_playback_rules.h"
#include "media/media_transfer_service.h"
#include "media/mpv_video_player.h"
#include "media/video_playback.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"
#include "support/fake_video_files.h"
#include "support/fake_video_players.h"
#include "support/fake_video_toasts.h"
#include "support/copied.h"
#include "support/fake_client_folders.h"

namespace qv {
namespace {

using test::runTask;

// The blobs are sealed with this key and the fixture's downloader is given the same one, so a
// resolve that fails here fails for a reason other than the key bytes.
const QByteArray kVideoKey(32, '\x41');
const QByteArray kMkvBytes("\x1A\x45\xDF\xA3matroska-body", 17);
// The length is given because the data starts with NUL bytes, where a plain C string would end: 4
// bytes plus 12 letters make 16. The literal is split because f is a hex digit and would otherwise
// be read as part of the \x18 escape.
const QByteArray kMp4Bytes(
    "\x00\x00\x00\x18"
    "ftypmp42body",
    16);

class VideoPlaybackTest : public test::NetTest {
protected:
    // The URLs below are built from server(), so the base set-up has to come first.
    void SetUp() override {
        NetTest::SetUp();
        // The helper is a process-wide instance, so this configuration would carry over into later
        // tests if TearDown did not reset it.
        runTask(OssUrlHelper::instance().applyCdnConfig(
            {{"oss_url", server().url("/oss/primary/config/cdn.json")},
             {"oss_failback_url", server().url("/oss/fallback/config/cdn.json")}}));
        PreferencesStore::backend().setString(node_prefs::ossUrl, server().url("/oss/primary/config/cdn.json"));
        downloader =
            std::make_unique<MediaDownloader>(test::decipheringDownloads(dir.filePath("decrypted"), kVideoKey));
        auto folders = std::make_shared<test::FakeClientFolders>();
        folders->documentsPath = dir.filePath("docs");
        folders->temporaryPath = dir.filePath("tmp");
        folders->picturesPath = dir.filePath("pictures");
        transfer = std::make_unique<MediaTransferService>(folders);
        QDir().mkpath(dir.filePath("tmp"));
        // Both hooks look up the fixture's pointers when they are called, not now, so they must
        // not run after TearDown has reset downloader and transfer.
        files->decrypting = [this](QVariantMap d, QString ext) {
            return downloader->resolveAndDownload(d, ext, false);
        };
        files->downloading = [this](QString url, QString path) { return transfer->downloadFile(url, path); };
        // One folder plays two parts: copies for the system player are written here, and it is the
        // only folder that counts as the client's own. A local path elsewhere is therefore
        // refused, even one under the same temporary directory.
        files->folder = dir.filePath("tmp");
        files->own = {dir.filePath("tmp")};
    }
    // Undoes SetUp in reverse: the services go while the base fixture they talk to still stands.
    void TearDown() override {
        transfer.reset();
        downloader.reset();
        OssUrlHelper::instance().resetForTests();
        NetTest::TearDown();
    }
    server::MediaStore& media() { return server().server().media(); }
    // Counts requests by path alone, and only those under /oss/. The tail should keep its leading
    // slash, so that "/videos/clip.mkv" does not also match a longer file name ending in clip.mkv.
    int bucketGets(const QString& tail) {
        int n = 0;
        for (const auto& r : server().control().received()) {
            n += r.path.startsWith("/oss/") && r.path.endsWith(tail) ? 1 : 0;
        }
        return n;
    }
    // The names have to agree with what the test stores. For mediaId v1 the object key is
    // media/v1.qmb1, and the blob must be sealed with currentAadPrefix() + "v1". The item's plain
    // url points at the ciphertext too, which is why falling back to it would be wrong.
    GalleryMediaItem encrypted(const QString& mediaId, const QString& ext) {
        GalleryMediaItem item;
        item.isVideo = true;
        item.messageId = "msg-" + mediaId;
        item.url = server().url("/media/" + mediaId + ".qmb1");
        item.encrypted = {{"mediaId", mediaId},
                          {"cipherUrl", server().url("/media/" + mediaId + ".qmb1")},
                          {"ossKey", "media/" + mediaId + ".qmb1"},
                          {"ext", ext}};
        return item;
    }
    ResolvedVideoSource resolve(const GalleryMediaItem& item) { return runTask(resolveVideoSource(item, files)); }

    // Declared before the services so that it is destroyed after them and the folder outlives
    // whatever writes into it.
    QTemporaryDir dir;
    std::unique_ptr<MediaDownloader> downloader;
    std::unique_ptr<MediaTransferService> transfer;
    std::shared_ptr<test::FakeVideoFiles> files = std::make_shared<test::FakeVideoFiles>();
};

TEST_F(VideoPlaybackTest, EncipheredVideosPlayFromTheirDecipheredFileOnly) {
    media().putObject("primary", "media/v1.qmb1",
                      test::makeMediaBlob(kVideoKey, "k1", (currentAadPrefix() + "v1").toUtf8(), kMp4Bytes));
    media().putObject("primary", "media/v2.qmb1",
                      test::makeMediaBlob(kVideoKey, "k1", (currentAadPrefix() + "v2").toUtf8(), kMkvBytes));
    // Sealed like v1 but under another key id, so the blob is present and well formed and the
    // resolve still has to fail.
    media().putObject("primary", "media/v3.qmb1",
                      test::makeMediaBlob(kVideoKey, "k-unknown", (currentAadPrefix() + "v3").toUtf8(), kMp4Bytes));

    const ResolvedVideoSource mp4 = resolve(encrypted("v1", "mp4"));
    ASSERT_TRUE(mp4.media.has_value());
    EXPECT_FALSE(mp4.externalPath);
    // A deciphered file is local, so it carries no request headers. A web source does; see
    // PlainSources.
    EXPECT_TRUE(mp4.media->headers.isEmpty());
    EXPECT_EQ(test::readFile(mp4.media->uri), kMp4Bytes);
    EXPECT_TRUE(consoleHas("[VIDEO] using cached decrypted file: " + mp4.media->uri));

    // Named mp4 by the sender, Matroska by its bytes: the system player.
    const ResolvedVideoSource mkv = resolve(encrypted("v2", "mp4"));
    ASSERT_TRUE(mkv.externalPath.has_value());
    EXPECT_FALSE(mkv.media);
    EXPECT_TRUE(mkv.externalPath->endsWith(".mkv"));
    EXPECT_TRUE(isMatroskaFile(*mkv.externalPath));

    // Neither field set is how a failed resolve looks. Returning the item's url as media would
    // hand ciphertext to the player.
    const ResolvedVideoSource unknown = resolve(encrypted("v3", "mp4"));
    EXPECT_FALSE(unknown.externalPath);
    EXPECT_FALSE(unknown.media);
    EXPECT_TRUE(consoleHas("[VIDEO] encrypted media resolve failed, not falling back to raw url"));
}

TEST_F(VideoPlaybackTest, PlainSources) {
    GalleryMediaItem web;
    // Nothing is fetched for a plain URL that is not Matroska, so the host need not exist. The
    // address is handed on unchanged, query included.
    web.url = "https://h/v/a.mp4?sig=1";
    web.messageId = "m1";
    const ResolvedVideoSource r = resolve(web);
    ASSERT_TRUE(r.media.has_value());
    EXPECT_EQ(r.media->uri, web.url);
    EXPECT_EQ(r.media->headers, (QHash<QString, QString>{{"Accept", "*/*"}}));

    // A local path plays only for this device's own unconfirmed message and
    // only inside the client's folders.
    const QString own = dir.filePath("tmp/own.mp4");
    test::writeFile(own, kMp4Bytes);
    QTemporaryDir elsewhere;
    test::writeFile(elsewhere.filePath("x.mp4"), kMp4Bytes);
    struct Case {
        QString url;
        bool ownUnconfirmed;
        bool playable;
    };
    // Both conditions are needed, and each refused case breaks just one: the second has the right
    // folder but the wrong sender state, the third the reverse. Both files exist, so a missing
    // file cannot be the cause.
    for (const Case& c :
         QList<Case>{{own, true, true}, {own, false, false}, {elsewhere.filePath("x.mp4"), true, false}}) {
        GalleryMediaItem item;
        item.url = c.url;
        item.ownUnconfirmed = c.ownUnconfirmed;
        const ResolvedVideoSource local = resolve(item);
        EXPECT_EQ(local.media.has_value(), c.playable) << c.url.toStdString() << c.ownUnconfirmed;
        if (local.media) {
            EXPECT_EQ(local.media->uri, c.url);
            EXPECT_TRUE(local.media->headers.isEmpty());
        }
        EXPECT_FALSE(local.externalPath);
    }
}

TEST_F(VideoPlaybackTest, MatroskaVideosAreFetchedOnceUnderTheirOwnNameForTheSystemPlayer) {
    media().putObject("primary", "videos/clip.mkv", kMkvBytes);
    GalleryMediaItem item;
    item.url = server().url("/videos/clip.mkv");
    item.messageId = "m-mkv";
    item.ext = "exe";  // the sender's extension never reaches the file name
    const ResolvedVideoSource first = resolve(item);
    ASSERT_TRUE(first.externalPath.has_value());
    // The name depends on the folder and the message id alone, so a second resolve of the same
    // message finds the first copy and makes no request.
    EXPECT_EQ(*first.externalPath, externalVideoPath(dir.filePath("tmp"), "m-mkv"));
    EXPECT_EQ(test::readFile(*first.externalPath), kMkvBytes);
    EXPECT_EQ(bucketGets("/videos/clip.mkv"), 1);

    const ResolvedVideoSource again = resolve(item);
    EXPECT_EQ(again.externalPath, first.externalPath);
    EXPECT_EQ(bucketGets("/videos/clip.mkv"), 1);

    // An empty copy is fetched again.
    test::writeFile(*first.externalPath, "");
    // The file exists but has length 0, so it does not count as a copy, and the request count goes
    // from 1 to 2.
    resolve(item);
    EXPECT_EQ(bucketGets("/videos/clip.mkv"), 2);

    QStringList opened;
    const auto opener = [&opened](const QString& p) {
        opened << p;
        return true;
    };
    EXPECT_TRUE(openVideoWithSystemApp(*first.externalPath, opener));
    // A script that calls itself a Matroska file is not handed over.
    const QString script = dir.filePath("tmp/external_video_fake.mkv");
    test::writeFile(script, "#!/bin/sh\nrm -rf ~\n");
    // The content is checked before the opener is called. This opener would have returned true, so
    // the false result and the unchanged list below show that it was never asked.
    EXPECT_FALSE(openVideoWithSystemApp(script, opener));
    EXPECT_EQ(opened, QStringList{*first.externalPath});

    GalleryMediaItem missing = item;
    missing.url = server().url("/videos/gone.mkv");
    missing.messageId = "m-gone";
    const ResolvedVideoSource failed = resolve(missing);
    EXPECT_FALSE(failed.externalPath);
    EXPECT_FALSE(failed.media);
    EXPECT_TRUE(consoleHas("[VIDEO] external download failed: "));
    // An empty file may stay behind after a failed download, since the next resolve treats it as
    // absent. Only a leftover with content would be taken for a finished copy.
    EXPECT_FALSE(QFileInfo::exists(externalVideoPath(dir.filePath("tmp"), "m-gone")) &&
                 QFileInfo(externalVideoPath(dir.filePath("tmp"), "m-gone")).size() > 0);
}

// A player whose answers the test decides.
class FakeVideoPlayer : public VideoPlayer {
public:
    // The log belongs to the fixture and is shared by successive players, so it shows the order of
    // calls across sessions. It must outlive them all.
    explicit FakeVideoPlayer(QStringList* log) : log_(log) {}
    // The call is logged before it can fail, so a failed open still shows up in the log. A bool is
    // formatted as a number, so autoplay reads as ":1" or ":0". A non-empty openError makes the
    // task throw when it is awaited.
    QCoro::Task<void> open(VideoMedia media, bool autoplay) override {
        *log_ << QStringLiteral("open:%1:%2").arg(media.uri).arg(autoplay);
        if (!openError.isEmpty()) {
            throw std::runtime_error(openError.toStdString());
        }
        co_return;
    }
    QCoro::Task<void> play() override {
        *log_ << "play";
        co_return;
    }
    QCoro::Task<void> pause() override {
        *log_ << "pause";
        co_return;
    }
    QCoro::Task<void> setVolume(double v) override {
        *log_ << "volume:" + QString::number(v);
        co_return;
    }
    QString openError;

private:
    QStringList* log_;
};

class MediaPreviewTest : public VideoPlaybackTest {
protected:
    // The manual clock is installed only after the base set-up, and TearDown takes it away again
    // before the base is torn down. The page goes first of all, as it may use the clock and the
    // files.
    void SetUp() override {
        VideoPlaybackTest::SetUp();
        scoped = std::make_unique<ScopedClock>(&clock);
    }
    void TearDown() override {
        page.reset();
        scoped.reset();
        VideoPlaybackTest::TearDown();
    }
    // Builds a new page and drops the previous one. failCreate and nextOpenError are read when a
    // player is created, so a test may change them after this call. hasDownloads and dialog are
    // read here, so they must be set before it.
    void open(const QString& url) {
        players->creating = [this]() -> std::unique_ptr<VideoPlayer> {
            // Counted before the possible throw, so sessions is the number of attempts, not of
            // players that exist.
            ++sessions;
            if (failCreate) {
                throw std::runtime_error("engine missing");
            }
            auto p = std::make_unique<FakeVideoPlayer>(&calls);
            p->openError = nextOpenError;
            // The page owns the player. This pointer is for emitting its signals and is valid only
            // until the player is deleted.
            current = p.get();
            return p;
        };
        files->downloadsFolderPath = hasDownloads ? std::optional<QString>(dir.filePath("Downloads")) : std::nullopt;
        page = std::make_unique<MediaPreviewPageState>(url, files, players, notices, dialog);
    }

    // Milliseconds since the epoch. Saved files are named after this value, which is why the tests
    // expect 1700000123456.mov.
    ManualClock clock{1'700'000'123'456};
    std::unique_ptr<ScopedClock> scoped;
    std::unique_ptr<MediaPreviewPageState> page;
    QStringList calls;
    std::shared_ptr<test::FakeVideoPlayers> players = std::make_shared<test::FakeVideoPlayers>();
    std::shared_ptr<test::FakeVideoToasts> notices = std::make_shared<test::FakeVideoToasts>();
    // These references are bound to the object made just above, so they must be declared after
    // notices, and notices must not be pointed at another object.
    QStringList& toasts = notices->shown;
    QList<MediaPreviewPageState::ToastKind>& kinds = notices->kinds;
    FakeVideoPlayer* current = nullptr;
    QString nextOpenError;
    int sessions = 0;
    bool failCreate = false;
    bool hasDownloads = true;
    SaveFileDialog* dialog = nullptr;
};

TEST_F(MediaPreviewTest, AnAudioDecodingFailureGetsOneMutedRetry) {
    open("https://h/v/a.mp4");
    runTask(page->initVideo());
    EXPECT_EQ(calls, QStringList{"open:https://h/v/a.mp4:1"});
    // Readiness comes from the first reported picture size, not from open() returning.
    Q_EMIT current->videoSizeChanged(640, 360);
    EXPECT_TRUE(page->ready());
    Q_EMIT current->playingChanged(true);
    EXPECT_TRUE(page->playing());

    calls.clear();
    Q_EMIT current->errorOccurred("Audio decoder init failed");
    EXPECT_EQ(toasts, QStringList{MediaPreviewPageState::kMutedRetryToast});
    EXPECT_EQ(kinds.value(0), MediaPreviewPageState::ToastKind::warning);
    // The retry runs later in the event loop. The session is counted before its volume and open
    // calls are logged, so both conditions are awaited.
    ASSERT_TRUE(test::waitUntil([&] { return sessions == 2 && calls.size() == 2; }));
    // The volume is set to 0 before the file is opened. The other way round, the new session could
    // start up with sound.
    EXPECT_EQ(calls, (QStringList{"volume:0", "open:https://h/v/a.mp4:1"}));
    EXPECT_TRUE(page->retriedMuted());
    EXPECT_FALSE(page->ready());  // the new session has not shown a picture yet

    // The same failure again: failed, no third session.
    Q_EMIT current->errorOccurred("Audio decoder init failed");
    EXPECT_TRUE(page->failed());
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(sessions, 2);
    EXPECT_TRUE(consoleHas("[VIDEO] MediaPreviewPage error: Audio decoder init failed"));
}

TEST_F(MediaPreviewTest, OtherFailuresMarkThePageFailedAtOnce) {
    open("https://h/v/a.mp4");
    // This reaches the page as an exception from open(), not through errorOccurred, and must end
    // in the same failed state. The text does not speak of audio, so no muted retry follows.
    nextOpenError = "demuxer: unrecognized format";
    runTask(page->initVideo());
    EXPECT_TRUE(page->failed());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(sessions, 1);

    // Here the player cannot even be created, so the page is left without a session and the reason
    // goes to the log.
    failCreate = true;
    runTask(page->initVideo());
    EXPECT_TRUE(page->failed());
    EXPECT_EQ(page->session(), nullptr);
    EXPECT_TRUE(consoleHas("[VIDEO] SDK video session init/create failed: engine missing"));
}

TEST_F(MediaPreviewTest, AClosedPageKeepsNoSessionAndTakesNoAnswer) {
    open("https://h/v/a.mp4");
    runTask(page->initVideo());
    QPointer<VideoPlayer> player = current;
    page->close();
    EXPECT_EQ(page->session(), nullptr);
    // Using current is still valid here because close() defers the deletion. Only the event loop
    // lets the player go.
    Q_EMIT current->errorOccurred("Audio decoder init failed");  // disconnected: nothing happens
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(page->failed());
    // Let go once the event loop turns.
    ASSERT_TRUE(test::waitUntil([&] {
        // Objects released with deleteLater may wait for an outer event loop, which a test body
        // does not have, so the deferred deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return player.isNull();
    }));
}

class AnsweringDialog : public SaveFileDialog {
public:
    // Records the suggested name and gives back whatever answer holds at that moment. An empty
    // optional stands for a cancelled dialog.
    QCoro::Task<std::optional<QString>> choose(QString, QString suggested, QString) override {
        asked << suggested;
        co_return test::copied(answer);
    }
    QStringList asked;
    std::optional<QString> answer;
};

TEST_F(MediaPreviewTest, SavesGoToDownloadsOrWhereTheUserChooses) {
    media().putObject("primary", "videos/a.MOV", kMp4Bytes);
    // The extension is taken from the path without its query and lower-cased: a.MOV?token=1 gives
    // .mov.
    open(server().url("/videos/a.MOV") + "?token=1");
    runTask(page->saveToDownloads());
    EXPECT_EQ(toasts, QStringList{"已保存到下载文件夹"});
    EXPECT_EQ(test::readFile(dir.filePath("Downloads/1700000123456.mov")), kMp4Bytes);
    EXPECT_FALSE(page->saving());

    AnsweringDialog chooser;
    dialog = &chooser;
    // With no downloads folder the page has to ask. The page takes both settings when it is built,
    // so they are changed before the next open().
    hasDownloads = false;
    chooser.answer = dir.filePath("chosen.mov");
    open(server().url("/videos/a.MOV"));
    toasts.clear();
    runTask(page->saveToDownloads());
    EXPECT_EQ(chooser.asked, QStringList{"1700000123456.mov"});
    EXPECT_EQ(toasts, QStringList{"已保存到 " + dir.filePath("chosen.mov")});
    EXPECT_EQ(test::readFile(dir.filePath("chosen.mov")), kMp4Bytes);

    // A cancelled dialog says nothing.
    chooser.answer.reset();
    toasts.clear();
    runTask(page->saveToDownloads());
    EXPECT_TRUE(toasts.isEmpty());

    // A missing object and a path outside the client's folders fail.
    hasDownloads = true;
    for (const QString& url : {server().url("/videos/none.mp4"), QString("/etc/passwd")}) {
        open(url);
        toasts.clear();
        runTask(page->saveToDownloads());
        ASSERT_EQ(toasts.size(), 1) << url.toStdString();
        // The reason ("cannot write ...", a path) is for the log.
        EXPECT_EQ(toasts[0], "保存失败");
        EXPECT_EQ(kinds.last(), MediaPreviewPageState::ToastKind::error);
    }
}

class ImageViewerVideoTest : public MediaPreviewTest {
protected:
    // Replaces the factory with one that never fails. Viewers made in the same test share it, so
    // sessions counts the players of all of them.
    std::unique_ptr<ImageViewerVideoState> makeViewer(QList<GalleryMediaItem> items, int index) {
        players->creating = [this] {
            ++sessions;
            auto p = std::make_unique<FakeVideoPlayer>(&calls);
            current = p.get();
            return p;
        };
        return std::make_unique<ImageViewerVideoState>(items, index, files, players, notices);
    }
    // Each toast's warning flag: the viewer's toasts are warnings or plain.
    QList<bool> warnings() const {
        QList<bool> out;
        for (VideoToastKind kind : notices->kinds) out << (kind == VideoToastKind::warning);
        return out;
    }
    static GalleryMediaItem video(const QString& url, const QString& id) {
        GalleryMediaItem item;
        item.url = url;
        item.isVideo = true;
        item.messageId = id;
        return item;
    }
    QStringList& opened = players->opened;
};

TEST_F(ImageViewerVideoTest, OnePlayerForThePageInViewAndOneMutedRetryPerPage) {
    media().putObject("primary", "videos/c.mkv", kMkvBytes);
    GalleryMediaItem picture;
    picture.url = "https://h/p/a.jpg";
    const QList<GalleryMediaItem> items{picture, video("https://h/v/b.mp4", "m-b"),
                                        video(server().url("/videos/c.mkv"), "m-c")};
    auto viewer = makeViewer(items, 1);
    runTask(viewer->createVideoController(1));
    ASSERT_NE(viewer->playerAt(1), nullptr);
    EXPECT_EQ(calls, QStringList{"open:https://h/v/b.mp4:1"});
    Q_EMIT current->videoSizeChanged(320, 240);
    EXPECT_TRUE(viewer->isReady(1));
    EXPECT_TRUE(consoleHas("[VIDEO] creating controller index=1 muted=false url=https://h/v/b.mp4"));

    calls.clear();
    // The wording differs from the preview test's error, yet it has to be recognised as an audio
    // failure as well.
    Q_EMIT current->errorOccurred("AAC decoder failed");
    EXPECT_EQ(toasts, QStringList{ImageViewerVideoState::kMutedRetryToast});
    EXPECT_EQ(warnings(), QList<bool>{true});
    ASSERT_TRUE(test::waitUntil([&] { return sessions == 2 && calls.size() == 2; }));
    EXPECT_EQ(calls, (QStringList{"volume:0", "open:https://h/v/b.mp4:1"}));
    EXPECT_TRUE(viewer->wasRetriedMuted(1));
    EXPECT_FALSE(viewer->isReady(1));
    Q_EMIT current->errorOccurred("AAC decoder failed");
    EXPECT_TRUE(viewer->isFailed(1));
    EXPECT_EQ(toasts.size(), 1);

    // Paging on lets the page's player go and offers the Matroska file to
    // the system player.
    QPointer<VideoPlayer> left = viewer->playerAt(1);
    calls.clear();
    viewer->setCurrentIndex(2);
    // Exactly one call: the old player is paused, and the Matroska page opens no player of its
    // own.
    EXPECT_EQ(calls, QStringList{"pause"});
    EXPECT_EQ(viewer->playerAt(1), nullptr);
    // The mark for the muted retry is dropped along with the page's player.
    EXPECT_FALSE(viewer->wasRetriedMuted(1));
    ASSERT_TRUE(test::waitUntil([&] { return viewer->externalFileAt(2).has_value(); }));
    // A page whose file goes to the system player counts as ready without a player, so playerAt()
    // may be null on a ready page.
    EXPECT_TRUE(viewer->isReady(2));
    EXPECT_EQ(viewer->playerAt(2), nullptr);
    viewer->openWithSystemApp(*viewer->externalFileAt(2));
    EXPECT_EQ(opened, QStringList{*viewer->externalFileAt(2)});
    viewer->openWithSystemApp(dir.filePath("tmp/nothing.mkv"));
    EXPECT_EQ(toasts.last(), "无法打开文件");
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return left.isNull();
    }));
}

TEST_F(ImageViewerVideoTest, AResultForAPageTheUserLeftIsDropped) {
    media().putObject("primary", "media/v9.qmb1",
                      test::makeMediaBlob(kVideoKey, "k1", (currentAadPrefix() + "v9").toUtf8(), kMp4Bytes));
    const QList<GalleryMediaItem> items{encrypted("v9", "mp4"), video("https://h/v/b.mp4", "m-b")};
    auto viewer = makeViewer(items, 0);
    bool done = false;
    // The lambda is a coroutine and outlives this statement, so it takes pointers as parameters,
    // which are kept in its frame. Captures would be gone with the temporary lambda at the first
    // suspension.
    [](ImageViewerVideoState* v, bool* d) -> QCoro::Task<void> {
        auto create = v->createVideoController(0);
        co_await std::move(create);
        *d = true;
    }(viewer.get(), &done);
    viewer->setCurrentIndex(1);  // while the first page's video is still being fetched
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(viewer->playerAt(0), nullptr);
    EXPECT_FALSE(viewer->isReady(0));
    EXPECT_NE(viewer->playerAt(1), nullptr);
    // One session, and it belongs to page 1. The late result for page 0 must not create a player
    // at all, not even one that is discarded at once.
    EXPECT_EQ(sessions, 1);

    // An enciphered video that cannot be deciphered fails; its cipher URL is never played.
    const QList<GalleryMediaItem> broken{encrypted("v-missing", "mp4")};
    auto other = makeViewer(broken, 0);
    runTask(other->createVideoController(0));
    EXPECT_TRUE(other->isFailed(0));
    EXPECT_EQ(sessions, 1);
}

// A raw 4:2:0 clip the engine reads without any encoder.
QByteArray makeClip(int width, int height, int frames) {
    // The header is a single text line ended by a newline, and each frame then starts with its own
    // FRAME line.
    QByteArray clip = QStringLiteral("YUV4MPEG2 W%1 H%2 F25:1 Ip A1:1 C420jpeg\n").arg(width).arg(height).toLatin1();
    for (int i = 0; i < frames; ++i) {
        clip += "FRAME\n";
        // One luma byte per pixel, then two chroma planes of a quarter size each. At 64 by 48 that
        // is 3072 + 1536 = 4608 bytes a frame. Width and height must be even for the halves to
        // come out whole. Luma goes up by one per frame, from 16 to 25 for ten frames.
        clip += QByteArray(width * height, static_cast<char>(16 + i));
        clip += QByteArray(width * height / 2, '\x80');
    }
    return clip;
}

TEST(MpvVideoPlayer, ReportsTheSizeOfARealClipAndTheErrorOfABrokenOne) {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.y4m");
    test::writeFile(clip, makeClip(64, 48, 10));
    // Null outputs let the engine decode with neither a window nor a sound device.
    MpvVideoPlayer player(QStringLiteral("null"), QStringLiteral("null"));
    // A default QSize is invalid, so isValid() tells whether a size has been reported yet.
    QSize size;
    QObject::connect(&player, &VideoPlayer::videoSizeChanged, [&](int w, int h) { size = QSize(w, h); });
    runTask(player.open({clip, {}}, false));
    ASSERT_TRUE(test::waitUntil([&] { return size.isValid(); }));
    EXPECT_EQ(size, QSize(64, 48));

    const QString broken = dir.filePath("broken.mp4");
    test::writeFile(broken, "not a video at all");
    QString error;
    // The same player takes a second file. The error arrives as a signal after open() has
    // returned, so it is connected first and then awaited.
    QObject::connect(&player, &VideoPlayer::errorOccurred, [&](const QString& e) { error = e; });
    runTask(player.open({broken, {}}, true));
    ASSERT_TRUE(test::waitUntil([&] { return !error.isEmpty(); }));
}

TEST(MpvVideoPlayer, AFileForAViewWaitsForItsRenderContext) {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.y4m");
    test::writeFile(clip, test::makeTwoColourClip(64, 48, 5, {81, 90, 240}, {41, 240, 110}));
    // With this output the picture is drawn by a view, so open() only stores the file until a view
    // is ready or is known not to come.
    MpvVideoPlayer player(QStringLiteral("libmpv"), QStringLiteral("null"));
    EXPECT_TRUE(player.drawsThroughView());
    QSize size;
    QList<bool> playing;
    QObject::connect(&player, &VideoPlayer::videoSizeChanged, [&](int w, int h) { size = QSize(w, h); });
    QObject::connect(&player, &VideoPlayer::playingChanged, [&](bool p) { playing << p; });
    runTask(player.open({clip, {}}, true));
    EXPECT_TRUE(player.hasPendingOpen());
    // A pause while the file waits is kept for when it starts.
    runTask(player.pause());
    // No view can draw (no OpenGL): the file starts without a picture.
    player.videoViewUnavailable();
    EXPECT_FALSE(player.hasPendingOpen());
    ASSERT_TRUE(test::waitUntil([&] { return size.isValid(); }));
    EXPECT_EQ(size, QSize(64, 48));
    // The file was opened with autoplay, but the pause made while it waited has to win, so
    // playback is never reported as running.
    EXPECT_FALSE(playing.contains(true));

    // A player let go while its file still waits ends cleanly.
    auto waiting = std::make_unique<MpvVideoPlayer>(QStringLiteral("libmpv"), QStringLiteral("null"));
    runTask(waiting->open({clip, {}}, true));
    EXPECT_TRUE(waiting->hasPendingOpen());
    waiting.reset();
}

}  // namespace
}  // namespace qv
