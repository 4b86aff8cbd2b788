/*
 * Checks the photo viewer at two levels. The paging tests call the state object directly, without
 * a window. The fixture tests load the real page against a local test server, with a picture
 * cache, a downloader and a transfer service handed to it through the page services before the QML
 * is loaded. Tests then click items or call the viewer, and judge the result by the toast, the
 * files in a temporary pictures folder and what a recording scanner was given. Saving and scanning
 * finish asynchronously, so their results are waited for.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/clock.h"
#include "core/net/net_fixture.h"
#include "core/net/node_preferences.h"
#include "core/net/oss_url_helper.h"
#include "core/sdk/preferences_store.h"
#include "media/encrypted_blob.h"
#include "media/media_downloader.h"
#include "media/media_transfer_service.h"
#include "media/oss_failback_image_cache.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"
#include "ui/media/media_image_provider.h"
#include "ui/media/media_backends.h"
#include "ui/media/photo_viewer_state.h"
#include "ui/kit/page_services.h"
#include "ui/kit/app_toast.h"
#include "support/fake_client_folders.h"

namespace qv {
namespace {

using test::runTask;

// Follows one state object through a session, so each step builds on the page, zoom and pointer
// count left by the one before.
TEST(PhotoViewerPaging, CounterZoomAndPointers) {
    ui::PhotoViewerState one;
    one.setImageUrls({"https://h/a.jpg"});
    EXPECT_FALSE(one.counterVisible());

    ui::PhotoViewerState v;
    v.setImageUrls({"u0", "u1", "u2", "u3", "u4"});
    v.setInitialIndex(3);
    EXPECT_TRUE(v.counterVisible());
    // The index counts from zero and the text from one, so index 3 of five pictures reads 4 / 5.
    EXPECT_EQ(v.counterText(), "4 / 5");
    QSignalSpy resets(&v, &ui::PhotoViewerState::resetZoomRequested);

    v.pageChanged(1);
    v.zoomChanged(1, 1.8);
    EXPECT_TRUE(v.zoomed());
    EXPECT_FALSE(v.swipeEnabled());
    v.zoomChanged(0, 1.0);  // another page's zoom changes nothing here
    EXPECT_TRUE(v.zoomed());
    // A scale need not be exactly 1 to count as unzoomed: 1.005 lets the pager swipe again, while
    // 1.8 blocked it.
    v.zoomChanged(1, 1.005);
    EXPECT_TRUE(v.swipeEnabled());
    v.zoomChanged(1, 2.0);
    // Changing page drops the zoomed state by itself; no zoomChanged call reports a scale of 1 for
    // the page that was left.
    v.pageChanged(2);
    EXPECT_FALSE(v.zoomed());
    EXPECT_EQ(v.counterText(), "3 / 5");
    // The pages left are shown unzoomed when the user comes back.
    ASSERT_EQ(resets.size(), 2);
    // Each request names the page being left, not the one entered: going 3 to 1 asks for 3, then 1
    // to 2 asks for 1.
    EXPECT_EQ(resets[0][0].toInt(), 3);
    EXPECT_EQ(resets[1][0].toInt(), 1);

    v.pointerDown();
    EXPECT_TRUE(v.swipeEnabled());
    // A second finger may be the start of a pinch, so the pager must stop taking the movement as a
    // swipe.
    v.pointerDown();
    EXPECT_FALSE(v.swipeEnabled());
    v.pointerUp();
    v.pointerUp();
    v.pointerUp();  // an extra release does not go below zero
    EXPECT_EQ(v.activePointers(), 0);
    // Two presses must block swiping again. Had the extra release left the count at -1, they would
    // bring it only to 1 and swiping would stay enabled.
    v.pointerDown();
    v.pointerDown();
    EXPECT_FALSE(v.swipeEnabled());

    ui::PhotoViewerState clamped;
    clamped.setImageUrls({"u0", "u1"});
    // Here an index past the end is held to the last picture, 7 becoming 1 for two pictures;
    // openGallery treats the same case differently.
    clamped.setInitialIndex(7);
    EXPECT_EQ(clamped.currentIndex(), 1);
}

TEST(PhotoViewerPaging, AGalleryOpensAtTheTappedPicture) {
    const QStringList urls{"u0", "u1", "u2", "u3", "u4"};
    ui::PhotoViewerState v;
    v.openGallery(urls, 3);
    EXPECT_EQ(v.currentIndex(), 3);
    EXPECT_EQ(v.initialIndex(), 3);
    EXPECT_EQ(v.counterText(), "4 / 5");
    // A position outside the list (the tapped picture is not among them)
    // opens the first picture, not the last.
    for (int outside : {5, 9, -1}) {
        // The same object is reused, so each call must also replace the position left by the
        // previous one.
        v.openGallery(urls, outside);
        EXPECT_EQ(v.currentIndex(), 0) << outside;
    }
    EXPECT_EQ(ui::PhotoViewerState::galleryIndexOf(urls, "u2"), 2);
    // An unknown picture gives 0 and not -1, so the result can be passed on as an index without a
    // check.
    EXPECT_EQ(ui::PhotoViewerState::galleryIndexOf(urls, "elsewhere"), 0);

    // The page sets list and index as two properties in either order: the
    // index asked for stands when it comes before the list.
    ui::PhotoViewerState indexFirst;
    // The list is still empty here. Limiting the index at once would lose the 3, so the limit can
    // only apply when the pictures arrive.
    indexFirst.setInitialIndex(3);
    indexFirst.setImageUrls(urls);
    EXPECT_EQ(indexFirst.currentIndex(), 3);
    EXPECT_EQ(indexFirst.counterText(), "4 / 5");
}

// Encodes a plain 40 by 40 picture in memory. The same colour gives the same bytes, which lets
// tests compare a saved file with a fresh call instead of decoding it.
QByteArray photoPng(QColor colour) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The alias lets the fixture reach the page from the window, and the counter shows how many times
// the page asked to be closed. The page starts at index 3, the last picture that can be loaded.
const char* kViewerHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: window
    visible: true; width: 320; height: 480; color: "black"
    property int closes: 0
    property alias page: page
    PhotoViewerPage {
        id: page
        anchors.fill: parent
        imageUrls: viewerUrls
        initialIndex: 3
        onCloseRequested: window.closes += 1
    }
}
)";

// Used both by the downloader set up in the fixture and by the test that enciphers a picture; the
// two must agree for deciphering to succeed.
const QByteArray kViewerKey(32, '\x3c');

class PhotoViewerViewTest : public test::NetTest {
protected:
    // Lends the page plain pointers to services the fixture owns, so the fixture must keep those
    // alive until the engine is gone.
    struct ViewerBackends : ui::MediaBackends {
        MediaTransferService* transfer() override { return transferService; }
        MediaDownloader* downloader() override { return pictures; }
        OssFailbackImageCache* imageCache() override { return cache; }
        MediaTransferService* transferService = nullptr;
        MediaDownloader* pictures = nullptr;
        OssFailbackImageCache* cache = nullptr;
    };
    // Answers the codes the test put under a URL, and writes down what it
    // was asked and handed.
    struct RecordingScanner : ui::CodeScanner {
        explicit RecordingScanner(PhotoViewerViewTest* test) : test(test) {}
        QCoro::Task<std::optional<QString>> decode(QString url) override {
            test->scanned << url;
            // A URL without an entry yields an optional that holds a null string, not an empty
            // optional. The test for a picture without a code therefore relies on empty text
            // counting as no code.
            co_return test->codes.value(url);
        }
        void open(QString text) override { test->handled << text; }
        PhotoViewerViewTest* test;
    };

    void SetUp() override {
        NetTest::SetUp();
        // The clock is replaced before the services are built, so that times they read come from
        // the fixed one.
        scoped = std::make_unique<ScopedClock>(&clock);
        // Run to its end here, so both the primary and the fallback route point at the local
        // server before any picture is requested.
        runTask(OssUrlHelper::instance().applyCdnConfig(
            {{"oss_url", server().url("/oss/primary/config/cdn.json")},
             {"oss_failback_url", server().url("/oss/fallback/config/cdn.json")}}));
        OssFailbackImageCache::Options cacheOptions;
        cacheOptions.folder = dir.filePath("images");
        cache = std::make_unique<OssFailbackImageCache>(cacheOptions);
        PreferencesStore::backend().setString(node_prefs::ossUrl, server().url("/oss/primary/config/cdn.json"));
        downloader =
            std::make_unique<MediaDownloader>(test::decipheringDownloads(dir.filePath("decrypted"), kViewerKey));
        auto folders = std::make_shared<test::FakeClientFolders>();
        folders->documentsPath = dir.filePath("docs");
        folders->temporaryPath = dir.filePath("tmp");
        folders->picturesPath = dir.filePath("Pictures");
        // Only the temporary folder is created in advance; the pictures folder is left for the
        // save to make.
        QDir().mkpath(dir.filePath("tmp"));
        transfer = std::make_unique<MediaTransferService>(folders);
        auto backends = std::make_shared<ViewerBackends>();
        backends->transferService = transfer.get();
        backends->pictures = downloader.get();
        backends->cache = cache.get();
        // The toast is a shared instance, so this setting outlives the fixture unless TearDown
        // takes it back.
        ui::AppToast::instance().setOverlayAvailable(true);

        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, QColor(200, 120, 0)};
        for (int i = 0; i < colours.size(); ++i) {
            // The stored key has no leading slash while the requested path has one: moments/p0.png
            // is served at /moments/p0.png.
            server().server().media().putObject("primary", QStringLiteral("moments/p%1.png").arg(i),
                                                photoPng(colours[i]));
            urls << server().url(QStringLiteral("/moments/p%1.png").arg(i));
        }
        // Nothing is stored under this fifth address, so index 4 is the picture that fails to
        // load. It still counts, which makes the total five.
        urls << server().url("/moments/missing.png");

        engine = std::make_unique<QQmlApplicationEngine>();
        // Services, image provider and URL list must all be in place before loadData, because the
        // page's bindings run and pictures are requested while it loads.
        ui::PageServices& services = ui::PageServices::installOn(engine.get());
        services.media = backends;
        services.codes = std::make_shared<RecordingScanner>(this);
        ui::registerMediaImageProvider(*engine, downloader.get(), cache.get());
        engine->rootContext()->setContextProperty("viewerUrls", urls);
        engine->loadData(kViewerHost);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        page = window->property("page").value<QQuickItem*>();
        viewer = qvariant_cast<ui::PhotoViewerState*>(page->property("viewer"));
    }
    // Goes from users to what they use. The engine goes first, since the page and the image
    // provider hold plain pointers to the downloader and cache; the replaced clock and the server
    // outlast all of them.
    void TearDown() override {
        engine.reset();
        ui::AppToast::instance().dismiss();
        ui::AppToast::instance().setOverlayAvailable(false);
        transfer.reset();
        downloader.reset();
        cache.reset();
        OssUrlHelper::instance().resetForTests();
        scoped.reset();
        NetTest::TearDown();
    }
    // Delegates of the pager hang in the item tree, not below the window's objects.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) {
            return root;
        }
        for (QQuickItem* c : root->childItems()) {
            if (QQuickItem* found = findItem(c, name)) {
                return found;
            }
        }
        return nullptr;
    }
    QQuickItem* item(const QString& name) { return findItem(window->contentItem(), name); }
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, button, {}, centre.toPoint());
    }
    // A folder that does not exist lists as empty, so this also works before the first save.
    QStringList pictures() { return QDir(dir.filePath("Pictures")).entryList(QDir::Files); }

    // Fixed so that the name of a saved file is known: this number appears in it unchanged.
    ManualClock clock{1'700'000'000'777};
    std::unique_ptr<ScopedClock> scoped;
    QTemporaryDir dir;
    std::unique_ptr<OssFailbackImageCache> cache;
    std::unique_ptr<MediaDownloader> downloader;
    std::unique_ptr<MediaTransferService> transfer;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // This and the two pointers below belong to objects of the engine and are dangling once it has
    // been reset.
    QQuickWindow* window = nullptr;
    QQuickItem* page = nullptr;
    ui::PhotoViewerState* viewer = nullptr;
    QStringList urls;
    QStringList scanned;
    QStringList handled;
    QHash<QString, QString> codes;
};

TEST_F(PhotoViewerViewTest, OpensAtItsIndexWithTheCounterAndTheCachedPicture) {
    EXPECT_EQ(item("photoCounterText")->property("text").toString(), "4 / 5");
    QQuickItem* picture = item("photo3");
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return picture->property("status").toInt() == 1; }));  // Image.Ready
    // The middle of the 320 by 480 window, which must show the colour of the fourth picture, the
    // one at index 3.
    EXPECT_EQ(window->grabWindow().pixelColor(160, 240), QColor(200, 120, 0));

    // Saving takes the picture on screen into the pictures folder.
    click(item("photoSave"));
    ASSERT_TRUE(test::waitUntil([&] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "已保存到相册");
    EXPECT_EQ(pictures(), QStringList{"image_1700000000777.jpg"});
    // Equal bytes show that the served picture was stored as it came, without being encoded again.
    EXPECT_EQ(test::readFile(dir.filePath("Pictures/image_1700000000777.jpg")), photoPng(QColor(200, 120, 0)));
}

TEST_F(PhotoViewerViewTest, APictureThatCannotBeLoadedShowsItsMarkAndFailsToSave) {
    viewer->pageChanged(4);
    auto* list = item("photoPager");
    // Moves the pager itself as well as the state, so that the item for the fifth picture gets
    // created.
    list->setProperty("currentIndex", 4);
    QQuickItem* mark = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // Looked up again on each attempt, because the item may not exist when the wait begins.
        mark = item("photoError4");
        return mark && mark->isVisible();
    }));
    EXPECT_EQ(item("photoCounterText")->property("text").toString(), "5 / 5");
    viewer->saveImage(urls[4]);
    ASSERT_TRUE(test::waitUntil([&] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "保存失败，请检查相册权限");
    // A failed download must leave nothing in the album, not even an empty file.
    EXPECT_TRUE(pictures().isEmpty());
    // A local path that is no file of this client is never read.
    ui::AppToast::instance().dismiss();
    viewer->saveImage("/etc/hostname");
    ASSERT_TRUE(test::waitUntil([&] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "保存失败，请检查相册权限");
}

TEST_F(PhotoViewerViewTest, TheSheetActsOnItsOwnPictureAndCodesGoToTheirPage) {
    QQuickItem* picture = item("photo3");
    ASSERT_NE(picture, nullptr);
    // The right button opens the sheet, which remembers the address of the picture it was opened
    // on.
    click(picture, Qt::RightButton);
    EXPECT_EQ(page->property("sheetUrl").toString(), urls[3]);
    // Entered before the click, since the scanner looks the address up when it is asked.
    codes.insert(urls[3], "https://invite.example/invite?=u42");
    click(item("photoSheet_scan"));
    ASSERT_TRUE(test::waitUntil([&] { return !handled.isEmpty(); }));
    EXPECT_EQ(scanned, QStringList{urls[3]});
    EXPECT_EQ(handled, QStringList{"https://invite.example/invite?=u42"});
    // Choosing an action closes the sheet, seen here as its address being emptied.
    EXPECT_EQ(page->property("sheetUrl").toString(), "");
    EXPECT_FALSE(viewer->recognizing());

    // No code: the notice goes and the user is told.
    codes.clear();
    // This button works without the sheet and scans the picture on screen, still index 3, so the
    // same address is recorded twice.
    click(item("photoScan"));
    ASSERT_TRUE(test::waitUntil([&] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "未发现二维码或无法识别");
    // The one entry is from the first scan; a scan that found nothing must not open a page.
    EXPECT_EQ(handled.size(), 1);
    EXPECT_EQ(scanned, (QStringList{urls[3], urls[3]}));
}

TEST_F(PhotoViewerViewTest, APlainTapOnThePictureClosesTheViewer) {
    QQuickItem* picture = item("photo3");
    ASSERT_NE(picture, nullptr);
    click(picture);
    ASSERT_TRUE(test::waitUntil([&] { return window->property("closes").toInt() == 1; }));
    // A left click must not open the sheet as the right one does.
    EXPECT_EQ(page->property("sheetUrl").toString(), "");
}

TEST_F(PhotoViewerViewTest, AnswersAfterTheViewerClosedShowNothing) {
    // Comes before both requests. From then on a scan is not even started, while a save still
    // delivers its file but without a toast.
    viewer->closed();
    viewer->recognizeQrCode(urls[0]);
    viewer->saveImage(urls[0]);
    // Waits for the file, because after closing there is no toast to wait for.
    ASSERT_TRUE(test::waitUntil([&] { return !pictures().isEmpty(); }));
    EXPECT_FALSE(ui::AppToast::instance().showing());
    EXPECT_TRUE(scanned.isEmpty());
    // The download the album copy was made from is not left behind.
    EXPECT_TRUE(QDir(dir.filePath("tmp")).entryList(QDir::Files).isEmpty())
        << QDir(dir.filePath("tmp")).entryList(QDir::Files).join(' ').toStdString();
}

// A chat's enciphered picture reaches the viewer as a source of the image
// provider: saving it puts the deciphered picture in the pictures folder and
// leaves no copy in the temporary one; a provider source that names nothing
// saves nothing.
TEST_F(PhotoViewerViewTest, SavingAnEncipheredChatPictureSavesItsDecipheredPicture) {
    const QByteArray plain = photoPng(QColor(20, 30, 220));
    // The blob is bound to the prefix plus the media id e1, so the source built below has to carry
    // that same id to be deciphered.
    server().server().media().putObject(
        "primary", "media/e1.qmb1", test::makeMediaBlob(kViewerKey, "k1", (currentAadPrefix() + "e1").toUtf8(), plain));
    const QString source = ui::MediaImageSources::sourceFor(
        {{"encrypted",
          QVariantMap{{"mediaId", "e1"}, {"cipherUrl", server().url("/media/e1.qmb1")}, {"ossKey", "media/e1.qmb1"}}}},
        false);
    // Makes sure the save is really given a provider source, so that it takes the deciphering path
    // and not a plain download.
    ASSERT_TRUE(source.startsWith("image://qvmedia/enc/")) << source.toStdString();
    viewer->saveImage(source);
    ASSERT_TRUE(test::waitUntil([&] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "已保存到相册");
    EXPECT_EQ(pictures(), QStringList{"image_1700000000777.jpg"});
    EXPECT_EQ(test::readFile(dir.filePath("Pictures/image_1700000000777.jpg")), plain);
    EXPECT_TRUE(QDir(dir.filePath("tmp")).entryList(QDir::Files).isEmpty());

    ui::AppToast::instance().dismiss();
    // Has the provider's prefix, but was not obtained from sourceFor, so no picture stands behind
    // it.
    viewer->saveImage("image://qvmedia/enc/f/bm90aGluZw");
    ASSERT_TRUE(test::waitUntil([&] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "保存失败，请检查相册权限");
    EXPECT_EQ(pictures(), QStringList{"image_1700000000777.jpg"});
}

}  // namespace
}  // namespace qv
