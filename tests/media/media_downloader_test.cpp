/*
 * Checks how the places to fetch an enciphered media file from are listed, and how MediaDownloader
 * works through that list. The first tests call the URL and id helpers directly. The others run
 * against a local server whose buckets stand for the primary, fallback and original storage: a
 * test puts a blob in a bucket, resolves a descriptor, and then judges the result by the returned
 * file, the requests the server received and the logged events.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/net/net_fixture.h"
#include "core/net/node_preferences.h"
#include "media/encrypted_blob.h"
#include "media/media_downloader.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"

namespace qv {
namespace {

using test::runTask;

TEST(MediaCandidateUrls, BuildOrderAndRules) {
    const QString cipher = "https://cdn.example/media/m1.qmb1?v=1";
    struct Case {
        const char* name;
        std::optional<QString> c1, c2, endpoint, failback, node, key;
        QStringList want;
    };
    // Bases from the cdn.json URLs come first, then the cipher URL, the node, the endpoint and the
    // failback URL, which is used as it stands. With a key, /base/CONFIG/CDN.JSON loses its ending
    // whatever its case, and /base/media/m1.qmb1 results. Without one, the cipher URL's path and
    // query move to the other host.
    const QList<Case> cases{
        {"nothing else", {}, {}, {}, {}, {}, {}, {cipher}},
        {"all sources, object key",
         "https://p.example/base/CONFIG/CDN.JSON",
         "https://f.example:8443/cdn.json",
         "https://ep.example/x/",
         "https://fb.example/m1",
         "https://node.example",
         "//media/m1.qmb1",
         {"https://p.example/base/media/m1.qmb1", "https://f.example:8443/media/m1.qmb1", cipher,
          "https://node.example/media/m1.qmb1", "https://ep.example/x/media/m1.qmb1", "https://fb.example/m1"}},
        {"no key: rebased, base path dropped",
         "https://p.example/base/cdn.json",
         {},
         {},
         {},
         {},
         {},
         {"https://p.example/media/m1.qmb1?v=1", cipher}},
        {"full URL as key is not a key",
         "https://p.example/cdn.json",
         {},
         {},
         {},
         {},
         "https://other/k",
         {"https://p.example/media/m1.qmb1?v=1", cipher}},
        {"same URL listed once", "https://cdn.example/cdn.json", {}, {}, cipher, {}, {}, {cipher}},
        {"bad bases skipped", "not a url", "", "ftp:", {}, {}, "k", {cipher}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildMediaCandidateUrls(c.c1, c.c2, c.endpoint, c.failback, c.node, c.key, cipher), c.want) << c.name;
    }
    // Slashes on both sides of the joint collapse into one.
    EXPECT_EQ(joinObjectKey(QString("https://h/a///"), QString("///k/x")), "https://h/a/k/x");
    // The query and fragment of the base are dropped, or the key would end up behind them.
    EXPECT_EQ(joinObjectKey(QString("https://h/a?q=1#f"), QString("k")), "https://h/a/k");
    // A key that is blank once spaces and slashes are gone counts as no key.
    EXPECT_EQ(joinObjectKey(QString("https://h"), QString(" / ")), std::nullopt);
    // User and port belong to the base and stay; only the config path and the query go.
    EXPECT_EQ(cdnConfigBaseUrl(QString("https://u@h:81/p/config/cdn.json?x")), "https://u@h:81/p");
    EXPECT_EQ(truncateForLog(QString(100, 'a')), QString(80, 'a') + "...");
    // The query is cut whatever the length, because it can carry a signature.
    EXPECT_EQ(truncateForLog("https://h/o?Signature=secret"), "https://h/o");
}

TEST(MediaCandidateUrls, MediaIdsThatAreFileNames) {
    // Dots are refused only when they make up the whole name, so "..x" passes.
    for (const char* ok : {"m1", "a.b", "..x"}) {
        EXPECT_TRUE(isSafeMediaId(ok)) << ok;
    }
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "../up"}) {
        EXPECT_FALSE(isSafeMediaId(bad)) << bad;
    }
}

const QByteArray kDownloadKey(32, '\x33');
// The length counts 8 bytes of PNG signature and 13 of body. The signature is what gets the cached
// file its png ending, whichever extension a test asks for.
const QByteArray kPng("\x89PNG\r\n\x1A\nfake-png-body", 21);

class MediaDownloaderTest : public test::NetTest {
protected:
    // The base class goes first because the preferences below need the server's address. With the
    // object key media/m1.qmb1 they lead to /oss/primary/media/m1.qmb1 and
    // /oss/fallback/media/m1.qmb1.
    void SetUp() override {
        NetTest::SetUp();
        downloader = std::make_unique<MediaDownloader>(test::decipheringDownloads(cache.path(), kDownloadKey));
        PreferencesStore::backend().setString(node_prefs::ossUrl, server().url("/oss/primary/config/cdn.json"));
        PreferencesStore::backend().setString(node_prefs::ossFailbackUrl, server().url("/oss/fallback/cdn.json"));
    }
    // The downloader goes while everything NetTest set up still exists.
    void TearDown() override {
        downloader.reset();
        NetTest::TearDown();
    }
    server::MediaStore& media() { return server().server().media(); }
    // The media id is part of the associated data, so a blob made for one id does not decipher
    // under another.
    QByteArray blob(const QString& mediaId, const QByteArray& plain = kPng) {
        return test::makeMediaBlob(kDownloadKey, "k1", (currentAadPrefix() + mediaId).toUtf8(), plain);
    }
    // The cipher URL names a third bucket, orig, which comes after primary and fallback in the
    // order of candidates.
    QVariantMap descriptor(const QString& mediaId) {
        return {{"mediaId", mediaId},
                {"cipherUrl", server().url("/oss/orig/media/" + mediaId + ".qmb1")},
                {"ossKey", "media/" + mediaId + ".qmb1"}};
    }
    // Keeps only storage traffic, so that other calls to the same server do not disturb the
    // counts.
    QList<server::ReceivedRequest> bucketRequests() {
        QList<server::ReceivedRequest> out;
        for (const auto& r : server().control().received()) {
            if (r.path.startsWith("/oss/")) {
                out << r;
            }
        }
        return out;
    }
    int events(const QString& event) const {
        int n = 0;
        for (const LogRecord& r : const_cast<MediaDownloaderTest*>(this)->log().records) {
            n += r.event == event ? 1 : 0;
        }
        return n;
    }

    QTemporaryDir cache;
    std::unique_ptr<MediaDownloader> downloader;
};

TEST_F(MediaDownloaderTest, PrimaryMissingThenFallbackThenTheCache) {
    media().putObject("fallback", "media/m1.qmb1", blob("m1"));
    const auto file = runTask(downloader->resolveAndDownload(descriptor("m1"), "jpg", false));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(QFileInfo(*file).fileName(), "m1.png");  // the content decides
    EXPECT_EQ(test::readFile(*file), kPng);
    const auto requests = bucketRequests();
    // Two requests and not three: once the fallback has delivered, the descriptor's own URL is not
    // tried.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/oss/primary/media/m1.qmb1");
    EXPECT_EQ(requests[1].path, "/oss/fallback/media/m1.qmb1");
    EXPECT_EQ(events("download candidate failed"), 1);
    EXPECT_EQ(events("download fallback candidate succeeded"), 1);
    // The finished picture is the only file, so neither the container nor a partial output stays
    // in the cache.
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files), QStringList({"m1.png"}));

    // A second request, with another extension, is answered from the cache.
    const auto again = runTask(downloader->resolveAndDownload(descriptor("m1"), "webp", false));
    EXPECT_EQ(again, file);
    EXPECT_EQ(bucketRequests().size(), 2);
}

TEST_F(MediaDownloaderTest, ConcurrentRequestsShareOneDownload) {
    media().putObject("primary", "media/m2.qmb1", blob("m2"));
    media().setBucketBehaviour("primary", {0, 50});
    auto a = test::start(downloader->resolveAndDownload(descriptor("m2"), "jpg", false));
    // Starts while the first is still under way and asks for another extension, which must not
    // make it a separate download.
    auto b = test::start(downloader->resolveAndDownload(descriptor("m2"), "gif", false));
    ASSERT_TRUE(test::waitUntil([&] { return a->done && b->done; }));
    ASSERT_TRUE(a->value->has_value());
    EXPECT_EQ(*a->value, *b->value);
    EXPECT_EQ(bucketRequests().size(), 1);
    EXPECT_EQ(events("download dedup hit"), 1);
}

TEST_F(MediaDownloaderTest, AllCandidatesFailingGivesNone) {
    media().putObject("orig", "media/m3.qmb1", blob("other-id"));  // wrong associated data
    media().setBucketBehaviour("fallback", {403, 0});
    QVariantMap d = descriptor("m3");
    d.insert("failbackCipherUrl", "http://127.0.0.1:1/unreachable?Signature=s3cr3t");
    const auto file = runTask(downloader->resolveAndDownload(d, "jpg", false));
    EXPECT_FALSE(file.has_value());
    // Each candidate fails in its own way: primary has no object, fallback is set to 403, orig
    // holds a blob bound to another id, and the failback address cannot be reached.
    EXPECT_EQ(events("download candidate failed"), 4);
    EXPECT_EQ(events("download failed"), 4);
    EXPECT_TRUE(QDir(cache.path()).entryList(QDir::Files).isEmpty());
    // Every field of every record is searched, since a signed URL could turn up inside an error
    // text as well as in a field meant for URLs.
    for (const LogRecord& r : log().records) {
        for (const QVariant& v : r.fields.value_or(QVariantMap())) {
            EXPECT_FALSE(v.toString().contains("s3cr3t")) << r.event.toStdString();
        }
    }
}

TEST_F(MediaDownloaderTest, RefusedDescriptorsUseNoNetwork) {
    // An id that would leave the cache folder is reported like one that is absent.
    const QList<QPair<QVariantMap, QString>> cases{
        {{{"cipherUrl", server().url("/oss/orig/x")}}, "download resolve: missing mediaId"},
        {{{"mediaId", "../../etc/passwd"}, {"cipherUrl", server().url("/oss/orig/x")}},
         "download resolve: missing mediaId"},
        {{{"mediaId", "m4"}}, "download resolve: missing cipherUrl"},
    };
    for (const auto& [d, event] : cases) {
        EXPECT_FALSE(runTask(downloader->resolveAndDownload(d, "jpg", false)).has_value());
        // At least one, not exactly one: the log grows over the rows, and the first two expect the
        // same event.
        EXPECT_GE(events(event), 1) << event.toStdString();
    }
    // A thumbnail needs its own container URL.
    EXPECT_FALSE(runTask(downloader->resolveAndDownload(descriptor("m4"), "jpg", true)).has_value());
    EXPECT_TRUE(bucketRequests().isEmpty());
    QVariantMap typed = descriptor("m4");
    // A value of the wrong type is not treated as absent: it throws, where a missing key would
    // only leave out the URLs built from it.
    typed.insert("ossKey", 7);
    EXPECT_THROW(runTask(downloader->resolveAndDownload(typed, "jpg", false)), std::invalid_argument);
}

// Downloads carry no account or device headers: those go to the API only.
TEST_F(MediaDownloaderTest, NoBearerTokenLeavesForStorage) {
    // A signed-in client has to exist, so that there is a token which could have been attached to
    // the storage requests.
    auto api = makeClient(std::make_shared<test::FakeStoredToken>(QStringLiteral("tok-1")));
    storeToken(*api, "tok-1");
    media().putObject("primary", "media/m5.qmb1", blob("m5"));
    ASSERT_TRUE(runTask(downloader->resolveAndDownload(descriptor("m5"), "jpg", false)).has_value());
    const auto requests = bucketRequests();
    // With no requests the loop below would pass without having looked at a header.
    ASSERT_FALSE(requests.isEmpty());
    for (const auto& r : requests) {
        EXPECT_TRUE(r.header("authorization").isEmpty());
        EXPECT_TRUE(r.header("x-device-id").isEmpty());
    }
}

}  // namespace
}  // namespace qv
