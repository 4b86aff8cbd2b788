#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/net/net_fixture.h"
#include "media/download_bounds.h"
#include "media/media_file_cache.h"
#include "media/media_transfer_service.h"
#include "media/oss_failback_image_cache.h"
#include "media/sender_url_policy.h"
#include "media_test_support.h"
#include "recording_http_server.h"

namespace qv {
namespace {

using test::runTask;
using Mode = test::RecordingHttpServer::Mode;

TEST(SenderUrlPolicy, WhatASenderMayName) {
    const QList<QUrl> trusted{QUrl("http://127.0.0.1:18680/api"), QUrl("https://media.example.com")};
    const QList<QPair<QString, bool>> cases{
        {"https://cdn.example.org/a.jpg", true},
        {"http://127.0.0.1:18680/oss/primary/a.jpg", true},   // the configured server
        {"https://media.example.com:443/a.jpg", true},        // its storage, default port written out
        {"http://cdn.example.org/a.jpg", false},              // clear text to anyone else
        {"http://127.0.0.1:18681/a.jpg", false},              // another service on this machine
        {"https://127.0.0.1:18680/a.jpg", false},             // same host and port, other scheme
        {"https://127.0.0.2/a.jpg", false},
        {"https://localhost/a.jpg", false},
        {"https://x.localhost/a.jpg", false},
        {"https://[::1]/a.jpg", false},
        {"https://[::ffff:10.0.0.1]/a.jpg", false},
        {"https://[fe80::1]/a.jpg", false},
        {"https://[fd00::1]/a.jpg", false},
        {"https://169.254.169.254/latest/meta-data", false},
        {"https://10.1.2.3/a.jpg", false},
        {"https://172.16.0.1/a.jpg", false},
        {"https://172.32.0.1/a.jpg", true},                   // just outside 172.16/12
        {"https://192.168.1.1/a.jpg", false},
        {"https://100.64.0.1/a.jpg", false},
        {"https://0.0.0.0/a.jpg", false},
        {"https://2130706433/a.jpg", false},                  // 127.0.0.1 written as one number
        {"https://user:pw@cdn.example.org/a.jpg", false},
        {"file:///etc/passwd", false},
        {"ftp://cdn.example.org/a.jpg", false},
        {"data:image/png;base64,AAAA", false},
        {"/home/u/a.jpg", false},
        {"", false},
    };
    for (const auto& [url, want] : cases) {
        EXPECT_EQ(isFetchableSenderUrl(QUrl(url, QUrl::StrictMode), trusted), want) << url.toStdString();
    }
}

class ReceivedMediaSafetyTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        OssFailbackImageCache::Options options;
        options.folder = imageFolder.path();
        options.candidates = [](const QString& url) { return QStringList{url}; };
        images = std::make_unique<OssFailbackImageCache>(options);
        MediaTransferFolders folders = MediaTransferFolders::platform();
        folders.documents = [this] { return docs.path(); };
        folders.temporary = [this] { return temp.path(); };
        transfer = std::make_unique<MediaTransferService>(folders);
    }
    void TearDown() override {
        for (const QUrl& origin : added) {
            SenderUrlPolicy::instance().removeTrustedOrigin(origin);
        }
        images.reset();
        transfer.reset();
        NetTest::TearDown();
    }
    void trust(const test::RecordingHttpServer& s) {
        added << QUrl(s.origin());
        SenderUrlPolicy::instance().addTrustedOrigin(QUrl(s.origin()));
    }
    static QStringList filesIn(const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            out << it.next();
        }
        return out;
    }
    // Both roads a received URL takes: the picture store and a download to a file.
    void expectRefusedEverywhere(const QString& url) {
        EXPECT_ANY_THROW(runTask(getCachedMediaFile(url, images.get()))) << url.toStdString();
        EXPECT_THROW(runTask(transfer->downloadFile(url, docs.filePath("f.bin"), {}, {}, MediaKind::file)),
                     MediaTransferError)
            << url.toStdString();
    }

    QTemporaryDir imageFolder, docs, temp;
    std::unique_ptr<OssFailbackImageCache> images;
    std::unique_ptr<MediaTransferService> transfer;
    QList<QUrl> added;
};

TEST_F(ReceivedMediaSafetyTest, LocalServicesAndOtherSchemesAreNeverAsked) {
    test::RecordingHttpServer other;
    const QString port = QString::number(QUrl(other.origin()).port());
    for (const QString& url : {other.url("/a.jpg"), "https://127.0.0.1:" + port + "/a.jpg",
                               "http://localhost:" + port + "/a.jpg", QString("https://169.254.169.254/a.jpg"),
                               QString("https://10.0.0.1/a.jpg"), QString("http://192.168.0.1/a.jpg"),
                               QString("file:///etc/passwd")}) {
        expectRefusedEverywhere(url);
    }
    EXPECT_EQ(other.requests(), 0);
    EXPECT_TRUE(filesIn(imageFolder.path()).isEmpty());
    EXPECT_TRUE(filesIn(docs.path()).isEmpty());
}

TEST_F(ReceivedMediaSafetyTest, ARedirectToALocalServiceIsNotFollowed) {
    test::RecordingHttpServer other;
    test::RecordingHttpServer bouncer(Mode::redirect);
    trust(bouncer);
    bouncer.setRedirectTarget(other.url("/secret"));
    expectRefusedEverywhere(bouncer.url("/a.jpg"));
    EXPECT_EQ(bouncer.requests(), 2);
    EXPECT_EQ(other.requests(), 0);

    // The same road to an allowed place works: the bounds are not the fault.
    test::RecordingHttpServer good;
    trust(good);
    bouncer.setRedirectTarget(good.url("/a.png"));
    EXPECT_EQ(test::readFile(runTask(getCachedMediaFile(bouncer.url("/b.png"), images.get()))), "hello");
    EXPECT_EQ(good.requests(), 1);
}

TEST_F(ReceivedMediaSafetyTest, AHugeBodyStopsAtThePictureCapWithNothingLeft) {
    const qint64 cap = downloadBoundsFor(MediaKind::picture).maxBytes;
    {
        // An announced 2 GiB is refused before a byte is written.
        test::RecordingHttpServer announced(Mode::announcedHugeBody);
        trust(announced);
        EXPECT_ANY_THROW(runTask(getCachedMediaFile(announced.url("/a.jpg"), images.get())));
        EXPECT_LT(announced.bytesSent(), cap);
    }
    // A body without a length is read up to the cap and no further.
    test::RecordingHttpServer endless(Mode::endlessBody);
    trust(endless);
    try {
        runTask(getCachedMediaFile(endless.url("/b.jpg"), images.get()), 60'000);
        ADD_FAILURE() << "an endless picture was stored";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString(e.what()).contains("larger than")) << e.what();
    }
    EXPECT_LT(endless.bytesSent(), cap + 16 * 1024 * 1024);
    EXPECT_TRUE(filesIn(imageFolder.path()).isEmpty());

    EXPECT_THROW(runTask(transfer->downloadFile(endless.url("/c.jpg"), temp.filePath("c.jpg"), {}, {},
                                                MediaKind::picture),
                         60'000),
                 MediaTransferError);
    EXPECT_TRUE(filesIn(temp.path()).isEmpty());
}

}  // namespace
}  // namespace qv
