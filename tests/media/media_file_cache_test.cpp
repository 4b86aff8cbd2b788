/*
 * Runs the disk cache for media files against a test server that counts the requests it receives,
 * so each fetch from the network can be told from a hit on disk. The fixture gives every test its
 * own temporary folder and a cache limited to 3,000 bytes. put() places an object on the server
 * and returns its URL, getCachedMediaFile() turns that URL into a local path, and hits() tells how
 * often the server was asked. Time is not waited for: age() moves a file's timestamps back
 * instead. The last test goes through MediaDownloader with an enciphered thumbnail.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/net/net_fixture.h"
#include "core/net/node_preferences.h"
#include "core/sdk/preferences_store.h"
#include "media/encrypted_blob.h"
#include "media/media_downloader.h"
#include "media/media_file_cache.h"
#include "media/oss_failback_image_cache.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"

namespace qv {
namespace {

using test::runTask;

class MediaFileCacheTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        OssFailbackImageCache::Options options;
        options.folder = folder.path();
        // The URL is its own sole candidate, so a miss has one address to try and the counts from
        // hits() stay exact.
        options.candidates = [](const QString& url) { return QStringList{url}; };
        options.maxBytes = 3000;
        cache = std::make_unique<OssFailbackImageCache>(options);
    }
    void TearDown() override {
        // The cache goes before the base fixture takes down what it set up.
        cache.reset();
        NetTest::TearDown();
    }
    int hits(const QString& path) {
        int n = 0;
        for (const auto& r : server().control().received()) n += r.path == path ? 1 : 0;
        return n;
    }
    QString put(const QString& key, qsizetype size) {
        server().server().media().putObject("primary", key, QByteArray(size, 'x'), "image/png");
        return server().url("/oss/primary/" + key);
    }
    // Both times are moved back, so the tests do not depend on which of them the cache reads. The
    // file must be open for setFileTime to work. A failed ASSERT_TRUE leaves only this helper, not
    // the calling test.
    static void age(const QString& path, qint64 seconds) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-seconds);
        f.setFileTime(then, QFileDevice::FileModificationTime);
        f.setFileTime(then, QFileDevice::FileAccessTime);
    }

    QTemporaryDir folder;
    std::unique_ptr<OssFailbackImageCache> cache;
};

TEST_F(MediaFileCacheTest, TwoGetsOneHitExpiryFetchesAgainEvictionFreesTheFile) {
    const QString a = put("a.png", 1000);
    const QString file = runTask(getCachedMediaFile(a, cache.get()));
    EXPECT_EQ(runTask(getCachedMediaFile(a, cache.get())), file);
    EXPECT_EQ(hits("/oss/primary/a.png"), 1);

    // Past its valid-until time: fetched again.
    age(file, 31LL * 24 * 3600);
    // The second fetch lands on the same path, so a path handed out earlier still names the entry.
    EXPECT_EQ(runTask(getCachedMediaFile(a, cache.get())), file);
    EXPECT_EQ(hits("/oss/primary/a.png"), 2);

    // Evicting drops the file; evicting what is not there does nothing.
    evictCachedMediaFile(a, cache.get());
    EXPECT_FALSE(QFileInfo::exists(file));
    evictCachedMediaFile(server().url("/oss/primary/none.png"), cache.get());
    runTask(getCachedMediaFile(a, cache.get()));
    EXPECT_EQ(hits("/oss/primary/a.png"), 3);
}

TEST_F(MediaFileCacheTest, TheLeastRecentlyUsedGoWhenTheLimitIsPassed) {
    const QString first = runTask(getCachedMediaFile(put("1.png", 1000), cache.get()));
    const QString second = runTask(getCachedMediaFile(put("2.png", 1000), cache.get()));
    // The order of use is set against the order of fetching: 2.png starts as the older one, and
    // only the get that follows makes it the younger.
    age(first, 600);
    age(second, 1200);
    // The older entry used again is the younger in use.
    runTask(getCachedMediaFile(server().url("/oss/primary/2.png"), cache.get()));
    // 1000 + 1000 + 1500 is 3,500 bytes, over the limit of 3,000. Dropping 1.png alone brings it
    // to 2,500, so the other two must stay.
    const QString third = runTask(getCachedMediaFile(put("3.png", 1500), cache.get()));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(third));

    // At start-up a folder over its limit is trimmed.
    cache.reset();
    OssFailbackImageCache::Options options;
    options.folder = folder.path();
    // The folder still holds 2,500 bytes. Dropping the 1,000 of 2.png leaves 1,500, which fits.
    options.maxBytes = 1600;
    cache = std::make_unique<OssFailbackImageCache>(options);
    runTask(getCachedMediaFile(server().url("/oss/primary/3.png"), cache.get()));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(third));
}

// A thumbnail asked for as ".jpg" whose content is a PNG is kept under its
// own extension and found there: one fetch and one decipher, however often
// the row asks.
TEST_F(MediaFileCacheTest, AThumbnailOfAnotherTypeIsFetchedOnce) {
    const QByteArray key(32, '\x44');
    QTemporaryDir decrypted;
    MediaDownloader downloader(test::decipheringDownloads(decrypted.path(), key));
    PreferencesStore::backend().setString(node_prefs::ossUrl, server().url("/oss/primary/config/cdn.json"));
    // The length is 8 signature bytes plus 5 for "thumb".
    const QByteArray png("\x89PNG\r\n\x1A\nthumb", 13);
    // The additional data ends in the media id, so it has to agree with the "mediaId" of the
    // descriptor below.
    server().server().media().putObject("primary", "media/t1_t.qmb1",
                                        test::makeMediaBlob(key, "k1", (currentAadPrefix() + "t1").toUtf8(), png));
    const QVariantMap descriptor{{"mediaId", "t1"}, {"cipherThumbUrl", server().url("/oss/primary/media/t1_t.qmb1")}};
    const auto first = runTask(downloader.resolveAndDownload(descriptor, "jpg", true));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->endsWith("t1_t.png")) << first->toStdString();
    // The caller keeps asking for "jpg" although the file ends in ".png", so the lookup has to get
    // past the requested extension.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runTask(downloader.resolveAndDownload(descriptor, "jpg", true)), first);
    }
    EXPECT_EQ(hits("/oss/primary/media/t1_t.qmb1"), 1);
}

}  // namespace
}  // namespace qv
