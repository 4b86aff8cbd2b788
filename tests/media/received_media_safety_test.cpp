/*
 * Checks which URLs from a sender the client will fetch, and that refused ones reach no server and
 * leave no file. The first two tests question the policy alone, by the text of a URL and then by
 * the addresses its host resolves to. The fixture tests run the picture store and the file
 * download against loopback servers that count requests and bytes. The policy refuses such servers
 * by default, so a test trusts an origin before it expects an answer from it. That trust lives in
 * a shared policy instance and is taken back in TearDown.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QTemporaryDir>

#include "core/net/net_fixture.h"
#include "media/download_bounds.h"
#include "media/media_file_cache.h"
#include "media/media_transfer_service.h"
#include "media/oss_failback_image_cache.h"
#include "media/sender_url_policy.h"
#include "media_test_support.h"
#include "recording_http_server.h"
#include "support/fake_client_folders.h"

namespace qv {
namespace {

using test::runTask;
using Mode = test::RecordingHttpServer::Mode;

TEST(SenderUrlPolicy, WhatASenderMayName) {
    // An origin is matched by scheme, host and port together. The first entry carries a path,
    // /api, yet /oss/primary/a.jpg on the same origin is accepted, so the path plays no part.
    const QList<QUrl> trusted{QUrl("http://127.0.0.1:18680/api"), QUrl("https://media.example.com")};
    const QList<QPair<QString, bool>> cases{
        {"https://cdn.example.org/a.jpg", true},
        {"http://127.0.0.1:18680/oss/primary/a.jpg", true},  // the configured server
        {"https://media.example.com:443/a.jpg", true},       // its storage, default port written out
        {"http://cdn.example.org/a.jpg", false},             // clear text to anyone else
        {"http://127.0.0.1:18681/a.jpg", false},             // another service on this machine
        {"https://127.0.0.1:18680/a.jpg", false},            // same host and port, other scheme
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
        {"https://172.32.0.1/a.jpg", true},  // just outside 172.16/12
        {"https://192.168.1.1/a.jpg", false},
        {"https://100.64.0.1/a.jpg", false},
        {"https://0.0.0.0/a.jpg", false},
        {"https://2130706433/a.jpg", false},  // 127.0.0.1 written as one number
        {"https://user:pw@cdn.example.org/a.jpg", false},
        {"file:///etc/passwd", false},
        {"ftp://cdn.example.org/a.jpg", false},
        {"data:image/png;base64,AAAA", false},
        {"/home/u/a.jpg", false},
        {"", false},
    };
    for (const auto& [url, want] : cases) {
        // Strict parsing leaves a malformed text as an invalid URL instead of letting QUrl repair
        // it into something else.
        EXPECT_EQ(isFetchableSenderUrl(QUrl(url, QUrl::StrictMode), trusted), want) << url.toStdString();
    }
}

// A host name is judged by what it resolves to, looked up once, and the
// fetch is sent to the very address that was checked.
TEST(SenderUrlPolicy, HostNamesAreJudgedByTheAddressesTheyResolveTo) {
    // Stands in for DNS. A name that is not listed, such as nowhere.example.org, resolves to an
    // empty list, which must be refused as well.
    const QHash<QString, QStringList> dns{
        {"cdn.example.org", {"93.184.216.34"}},
        {"inside.example.org", {"10.1.2.3"}},
        {"loop.example.org", {"127.0.0.5"}},
        {"meta.example.org", {"169.254.169.254"}},
        {"mixed.example.org", {"93.184.216.34", "192.168.1.1"}},
        {"v6.example.org", {"fd00::1"}},
        {"mapped.example.org", {"::ffff:127.0.0.1"}},
        {"qv.internal", {"10.0.0.9"}},
    };
    QStringList lookups;
    SenderUrlPolicy policy;
    policy.setServerOrigins([] { return QList<QUrl>{QUrl("https://qv.internal")}; });
    // The resolver holds lookups and dns by reference; both are declared before the policy and so
    // outlive it.
    policy.setResolver([&](QString host) -> QCoro::Task<QList<QHostAddress>> {
        lookups << host;
        QList<QHostAddress> out;
        for (const QString& a : dns.value(host)) out << QHostAddress(a);
        co_return out;
    });
    // An empty hostHeader together with a dialled URL means the URL is fetched as written, with no
    // address put in place of the host.
    struct Case {
        QString url;
        std::optional<QString> dialled;  // none: refused
        QByteArray hostHeader;
        int lookups;
    };
    // For cdn.example.org:8443 the address replaces the host in the URL while port, path and query
    // stay. The Host header keeps the name with its port, so the server still sees the site that
    // was asked for. The last column separates a refusal after a lookup (1) from a decision made
    // on the URL alone (0).
    const QList<Case> cases{
        {"https://cdn.example.org/a.jpg", "https://93.184.216.34/a.jpg", "cdn.example.org", 1},
        {"https://cdn.example.org:8443/a.jpg?x=1", "https://93.184.216.34:8443/a.jpg?x=1", "cdn.example.org:8443", 1},
        {"https://inside.example.org/a.jpg", std::nullopt, {}, 1},
        {"https://loop.example.org/a.jpg", std::nullopt, {}, 1},
        {"https://meta.example.org/latest", std::nullopt, {}, 1},
        {"https://mixed.example.org/a.jpg", std::nullopt, {}, 1},  // one local address is enough
        {"https://v6.example.org/a.jpg", std::nullopt, {}, 1},
        {"https://mapped.example.org/a.jpg", std::nullopt, {}, 1},
        {"https://nowhere.example.org/a.jpg", std::nullopt, {}, 1},
        // The configured server may live on the user's own network.
        {"https://qv.internal/a.jpg", "https://qv.internal/a.jpg", {}, 0},
        {"https://93.184.216.34/a.jpg", "https://93.184.216.34/a.jpg", {}, 0},
        {"http://cdn.example.org/a.jpg", std::nullopt, {}, 0},  // refused before any lookup
    };
    for (const Case& c : cases) {
        lookups.clear();
        const std::optional<FetchTarget> target = runTask(policy.fetchTarget(QUrl(c.url, QUrl::StrictMode)));
        EXPECT_EQ(lookups.size(), c.lookups) << c.url.toStdString();
        // Has to be fatal: the block below reads c.dialled whenever there is a target, and that is
        // valid only if both agree.
        ASSERT_EQ(target.has_value(), c.dialled.has_value()) << c.url.toStdString();
        if (target) {
            EXPECT_EQ(target->url.toString(), *c.dialled) << c.url.toStdString();
            EXPECT_EQ(target->hostHeader, c.hostHeader) << c.url.toStdString();
            // The certificate is checked against the name and not the dialled address. It is the
            // bare host: cdn.example.org:8443 gives cdn.example.org. Where no address was put in,
            // it stays empty.
            EXPECT_EQ(target->verifyName, c.hostHeader.isEmpty() ? QString() : QUrl(c.url).host())
                << c.url.toStdString();
        }
    }
}

class ReceivedMediaSafetyTest : public test::NetTest {
protected:
    // Documents and temporary files go to folders of this test, so what a download leaves behind
    // can be listed. The candidates function returns the URL itself and nothing more, so the
    // picture store has no second address to try and the request counts stay exact.
    void SetUp() override {
        NetTest::SetUp();
        OssFailbackImageCache::Options options;
        options.folder = imageFolder.path();
        options.candidates = [](const QString& url) { return QStringList{url}; };
        images = std::make_unique<OssFailbackImageCache>(options);
        auto folders = std::make_shared<test::FakeClientFolders>();
        folders->documentsPath = docs.path();
        folders->temporaryPath = temp.path();
        folders->downloadsPath = PlatformClientFolders().downloads();
        folders->picturesPath = PlatformClientFolders().pictures();
        transfer = std::make_unique<MediaTransferService>(folders);
    }
    // The policy instance outlives the test, so origins left in it would still be trusted in later
    // tests, where another server may get the same port.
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
    // Hidden files and subfolders are included, so a partial download under a temporary name
    // counts as left behind too.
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
        // The picture store may fail with an exception of whatever type; the download has to
        // report MediaTransferError.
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

// The first three URLs point at the port of a server that really listens, so a request that
// slipped through over HTTP would be answered and counted.
TEST_F(ReceivedMediaSafetyTest, LocalServicesAndOtherSchemesAreNeverAsked) {
    test::RecordingHttpServer other;
    const QString port = QString::number(QUrl(other.origin()).port());
    for (const QString& url :
         {other.url("/a.jpg"), "https://127.0.0.1:" + port + "/a.jpg", "http://localhost:" + port + "/a.jpg",
          QString("https://169.254.169.254/a.jpg"), QString("https://10.0.0.1/a.jpg"),
          QString("http://192.168.0.1/a.jpg"), QString("file:///etc/passwd")}) {
        expectRefusedEverywhere(url);
    }
    EXPECT_EQ(other.requests(), 0);
    EXPECT_TRUE(filesIn(imageFolder.path()).isEmpty());
    EXPECT_TRUE(filesIn(docs.path()).isEmpty());
}

// A name a sender picked that resolves to this machine: neither road
// connects, and each looks the name up once.
TEST_F(ReceivedMediaSafetyTest, ANameThatResolvesToThisMachineIsNeverDialled) {
    test::RecordingHttpServer other;
    int lookups = 0;
    // The lambda refers to the local counter, so it must be taken out of the shared policy before
    // this test ends.
    SenderUrlPolicy::instance().setResolver([&](QString host) -> QCoro::Task<QList<QHostAddress>> {
        ++lookups;
        co_return host == u"media.evil.example" ? QList<QHostAddress>{QHostAddress::LocalHost} : QList<QHostAddress>{};
    });
    const QString port = QString::number(QUrl(other.origin()).port());
    expectRefusedEverywhere("https://media.evil.example:" + port + "/a.jpg");
    SenderUrlPolicy::instance().setResolver({});
    EXPECT_EQ(lookups, 2);
    // Connections are counted here because the URL is https: a TLS attempt would open one without
    // ever becoming a request.
    EXPECT_EQ(other.connections(), 0);
    EXPECT_TRUE(filesIn(imageFolder.path()).isEmpty());
    EXPECT_TRUE(filesIn(docs.path()).isEmpty());
}

TEST_F(ReceivedMediaSafetyTest, ARedirectToALocalServiceIsNotFollowed) {
    test::RecordingHttpServer other;
    test::RecordingHttpServer bouncer(Mode::redirect);
    trust(bouncer);
    bouncer.setRedirectTarget(other.url("/secret"));
    expectRefusedEverywhere(bouncer.url("/a.jpg"));
    // One request from each road: both reach the trusted bouncer, and both stop at its redirect
    // without asking again.
    EXPECT_EQ(bouncer.requests(), 2);
    EXPECT_EQ(other.requests(), 0);

    // The same road to an allowed place works: the bounds are not the fault.
    test::RecordingHttpServer good;
    // The target is now trusted as well, which is the one thing that differs from the refused
    // redirect above.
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
        // The server starts writing as soon as it is asked, so some bytes may already be queued on
        // its side. The check is that they stay below the cap, not that there are none.
        EXPECT_LT(announced.bytesSent(), cap);
    }
    // A body without a length is read up to the cap and no further.
    test::RecordingHttpServer endless(Mode::endlessBody);
    trust(endless);
    // Caught by hand to read the message: it must name the size limit, so that a timeout or a
    // dropped connection does not pass for the cap.
    try {
        runTask(getCachedMediaFile(endless.url("/b.jpg"), images.get()), 60'000);
        ADD_FAILURE() << "an endless picture was stored";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString(e.what()).contains("larger than")) << e.what();
    }
    // The server counts what it gave to its socket, not what the client read. The 16 MiB leave
    // room for its own queue of about 1 MiB and the buffers of the system.
    EXPECT_LT(endless.bytesSent(), cap + 16 * 1024 * 1024);
    EXPECT_TRUE(filesIn(imageFolder.path()).isEmpty());

    EXPECT_THROW(
        runTask(transfer->downloadFile(endless.url("/c.jpg"), temp.filePath("c.jpg"), {}, {}, MediaKind::picture),
                60'000),
        MediaTransferError);
    // The temp folder is both the target's folder and the client's temporary folder, so this
    // covers the finished file and a partial one.
    EXPECT_TRUE(filesIn(temp.path()).isEmpty());
}

}  // namespace
}  // namespace qv
