/*
 * Shows pictures in a real window and checks the pixels, the error text and the number of bucket
 * requests. Enciphered media goes through a downloader that deciphers it, and plain urls through
 * an image cache with a fallback bucket; both are handed to the QML engine by an image provider.
 * Every showing builds a new engine, while downloader and cache live as long as the test, so a
 * second showing reveals what was kept. The last test stands apart and checks that a code is not
 * read from a local path.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "core/net/net_fixture.h"
#include "core/net/node_preferences.h"
#include "media/encrypted_blob.h"
#include "media/media_downloader.h"
#include "media/oss_failback_image_cache.h"
#include "media_store.h"
#include "media_test_support.h"
#include "processing/qr_picture.h"
#include "server_control.h"
#include "ui/media/media_image_provider.h"

namespace qv {
namespace {

using test::runTask;

// The same key enciphers the test blob and is given to the downloader; with two different keys the
// picture could not be deciphered.
const QByteArray kKey(32, '\x5a');

// One flat colour in a lossless format, so a grabbed pixel can be compared exactly, even after
// scaling.
QByteArray solidPng(QColor colour) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const char* kHost = R"(
import QtQuick
import Quorvane.Media
Window {
    visible: true; width: 100; height: 100; color: "white"
    property alias picture: picture
    EncryptedMediaImage { id: picture; objectName: "picture"; anchors.fill: parent; media: shownMedia }
}
)";

class MediaImageViewTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        runTask(OssUrlHelper::instance().applyCdnConfig(
            {{"oss_url", server().url("/oss/primary/config/cdn.json")},
             {"oss_failback_url", server().url("/oss/fallback/config/cdn.json")}}));
        PreferencesStore::backend().setString(node_prefs::ossUrl, server().url("/oss/primary/config/cdn.json"));
        downloader = std::make_unique<MediaDownloader>(test::decipheringDownloads(dir.filePath("decrypted"), kKey));
        OssFailbackImageCache::Options cacheOptions;
        cacheOptions.folder = dir.filePath("images");
        cache = std::make_unique<OssFailbackImageCache>(cacheOptions);
    }
    // The engine goes first: its image provider was given raw pointers to the cache and the
    // downloader.
    void TearDown() override {
        engine.reset();
        cache.reset();
        downloader.reset();
        OssUrlHelper::instance().resetForTests();
        NetTest::TearDown();
    }
    // Shows the media and answers the window once the picture settled.
    QQuickWindow* show(const QVariantMap& media) {
        // Replacing the engine destroys the window of an earlier call, so a pointer kept from that
        // call must not be used again.
        engine = std::make_unique<QQmlApplicationEngine>();
        ui::registerMediaImageProvider(*engine, downloader.get(), cache.get());
        // Has to be set before the QML is loaded, because the picture binds its media to this
        // name.
        engine->rootContext()->setContextProperty("shownMedia", media);
        engine->loadData(kHost);
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        if (!window) {
            return nullptr;
        }
        QObject* picture = window->findChild<QObject*>("picture");
        // The outcome of the wait is not passed on: after a timeout the window is still returned,
        // so callers must check "ready" or the error text themselves.
        test::waitUntil([&] {
            return picture->property("ready").toBool() || !picture->property("errorText").toString().isEmpty();
        });
        return window;
    }
    int bucketRequests() {
        int n = 0;
        for (const auto& r : server().control().received()) {
            n += r.path.startsWith("/oss/") ? 1 : 0;
        }
        return n;
    }
    server::MediaStore& media() { return server().server().media(); }

    QTemporaryDir dir;
    std::unique_ptr<MediaDownloader> downloader;
    std::unique_ptr<OssFailbackImageCache> cache;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

TEST_F(MediaImageViewTest, EncipheredPictureShowsItsPixels) {
    const QByteArray plain = solidPng(QColor(220, 20, 30));
    // The blob is bound to its media id through the additional data, so the "p1" here must match
    // the mediaId in the content below.
    media().putObject("primary", "media/p1.qmb1",
                      test::makeMediaBlob(kKey, "k1", (currentAadPrefix() + "p1").toUtf8(), plain));
    const QVariantMap content{
        {"encrypted",
         QVariantMap{{"mediaId", "p1"}, {"cipherUrl", server().url("/media/p1.qmb1")}, {"ossKey", "media/p1.qmb1"}}}};
    QQuickWindow* window = show(content);
    ASSERT_NE(window, nullptr);
    QObject* picture = window->findChild<QObject*>("picture");
    ASSERT_TRUE(picture->property("ready").toBool()) << picture->property("errorText").toString().toStdString();
    const QImage grab = window->grabWindow();
    // The window is white behind the picture, so this colour in the middle can only come from the
    // deciphered image.
    EXPECT_EQ(grab.pixelColor(50, 50), QColor(220, 20, 30));
}

TEST_F(MediaImageViewTest, PlainPictureFallsBackOnceThenComesFromTheCache) {
    media().putObject("fallback", "pics/a.png", solidPng(QColor(10, 200, 40)));
    const QVariantMap content{{"url", server().url("/pics/a.png")}};
    QQuickWindow* window = show(content);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->findChild<QObject*>("picture")->property("ready").toBool());
    EXPECT_EQ(window->grabWindow().pixelColor(50, 50), QColor(10, 200, 40));
    // One request to the primary, which lacks the picture, and one to the fallback, which has it.
    EXPECT_EQ(bucketRequests(), 2);

    window = show(content);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->findChild<QObject*>("picture")->property("ready").toBool());
    // Still two: the new engine got the picture without asking a bucket again.
    EXPECT_EQ(bucketRequests(), 2);
}

TEST_F(MediaImageViewTest, FailuresShowTheErrorView) {
    // Media without any address ends in the error text and sends no request, so the count at the
    // end of the test covers the second picture alone.
    QQuickWindow* window = show({});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QObject*>("picture")->property("errorText").toString(), "no url");

    media().setBucketBehaviour("primary", {403, 0});
    // A good picture waits in the fallback, so an error shows that it was not asked after the 403.
    media().putObject("fallback", "pics/b.png", solidPng(Qt::blue));
    window = show({{"url", server().url("/pics/b.png")}});
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->findChild<QObject*>("picture")->property("errorText").toString().isEmpty());
    EXPECT_EQ(bucketRequests(), 1);  // a refusal ends the walk
}

// A viewer reads the code of its own picture sources and web pictures
// only: a local path named by a message is never read, even when it holds
// a code.
TEST(ViewerQrCode, ALocalPathIsNeverRead) {
    QTemporaryDir dir;
    // The saved picture does hold a code, so an empty answer comes from refusing the path and not
    // from a missing or blank file.
    ASSERT_TRUE(test::pictureWithCode(QStringLiteral("https://example.com/x")).save(dir.filePath("code.png")));
    EXPECT_EQ(runTask(ui::decodeQrFromImageUrl(dir.filePath("code.png"))), std::nullopt);
}

}  // namespace
}  // namespace qv
