/*
 * Checks how a file received in a message is named, fetched, kept and opened. The first tests call
 * the pure rules for paths, labels and ways of opening; the others run a page state against a
 * local server that plays a primary and a fallback bucket. Each page is given its url, name and
 * message key, then looks for a copy already on disk, and only a requested download goes to the
 * buckets. Errors and opened files go to lists in the fixture, so the tests read those instead of
 * a desktop. Copies lie in a temporary folder shared by all pages of one test.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/net/net_fixture.h"
#include "core/net/oss_url_helper.h"
#include "media/media_transfer_service.h"
#include "media/received_file_rules.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"
#include "ui/kit/page_services.h"
#include "ui/media/file_detail_page_state.h"
#include "ui/media/media_backends.h"
#include "support/fake_client_folders.h"

namespace qv::ui {
namespace {

TEST(ReceivedFiles, DownloadTargetPath) {
    const QString docs = "/home/u/Documents/Quorvane";
    struct Case {
        QString name;
        std::optional<QString> base;
    };
    // Only the last part of the name survives, with slashes, backslashes and a drive prefix all
    // cut: "c:evil.lnk" gives "evil.lnk". A name whose last part is empty, "." or "..", or that
    // holds a NUL, gives no path at all. The explicit length 3 keeps the NUL inside the string,
    // which would otherwise end at "a".
    const QList<Case> cases{
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", ".bashrc"},
        {"a/b/../c.txt", "c.txt"},
        {"C:\\Windows\\x.exe", "x.exe"},
        {"c:evil.lnk", "evil.lnk"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"dir/..", std::nullopt},
        {"dir/", std::nullopt},
        {QString::fromLatin1("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto path = downloadTargetPath(docs, c.name, "m1");
        ASSERT_EQ(path.has_value(), c.base.has_value()) << c.name.toStdString();
        if (path) {
            EXPECT_EQ(QFileInfo(*path).fileName(), *c.base);
            EXPECT_TRUE(path->startsWith(docs + "/received/")) << path->toStdString();
            // Exactly one folder lies between "received" and the file, so no name can climb out or
            // nest deeper.
            EXPECT_EQ(QFileInfo(QFileInfo(*path).absolutePath()).absolutePath(), docs + "/received");
        }
    }
    // One name from two messages: two copies; the same message again: the same one.
    EXPECT_NE(downloadTargetPath(docs, "a.pdf", "m1"), downloadTargetPath(docs, "a.pdf", "m2"));
    // Folders in the sent name play no part in choosing the copy: "x/a.pdf" and "a.pdf" of one
    // message share a path.
    EXPECT_EQ(downloadTargetPath(docs, "a.pdf", "m1"), downloadTargetPath(docs, "x/a.pdf", "m1"));
}

TEST(ReceivedFiles, PagePresentation) {
    // The unit is chosen from the byte count before rounding: 1048575 is still below 1024 * 1024,
    // so it is shown in KB, and 1023.999 rounds to "1024.0 KB". MB is the largest unit, so 5 GiB
    // reads "5120.0 MB".
    const QList<QPair<qint64, QString>> sizes{{0, "0 B"},          {1023, "1023 B"},
                                              {1024, "1.0 KB"},    {1048575, "1024.0 KB"},
                                              {1048576, "1.0 MB"}, {5LL << 30, "5120.0 MB"}};
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(FileDetailPageState::fileSizeText(bytes), text) << bytes;
    }
    // The label is what follows the last dot, in capitals. A leading dot counts too, so ".bashrc"
    // gives "BASHRC", while a trailing dot gives nothing.
    const QList<QPair<QString, QString>> labels{
        {"Report.PDF", "PDF"}, {"noext", ""}, {"a.", ""}, {".bashrc", "BASHRC"}, {"a.tar.gz", "GZ"}};
    for (const auto& [name, label] : labels) {
        EXPECT_EQ(FileDetailPageState::extensionLabelOf(name), label) << name.toStdString();
    }
    // The extension decides whatever its case. Scripts, shortcuts and programs are only shown in
    // their folder, and so is a name without an extension, since nothing tells what it is.
    const QList<QPair<QString, ReceivedFileOpening>> openings{
        {"notes.txt", ReceivedFileOpening::defaultApplication},
        {"a.PDF", ReceivedFileOpening::defaultApplication},
        {"setup.exe", ReceivedFileOpening::showInFolder},
        {"x.MSI", ReceivedFileOpening::showInFolder},
        {"run.bat", ReceivedFileOpening::showInFolder},
        {"run.cmd", ReceivedFileOpening::showInFolder},
        {"a.ps1", ReceivedFileOpening::showInFolder},
        {"a.vbs", ReceivedFileOpening::showInFolder},
        {"a.js", ReceivedFileOpening::showInFolder},
        {"a.lnk", ReceivedFileOpening::showInFolder},
        {"a.scr", ReceivedFileOpening::showInFolder},
        {"a.desktop", ReceivedFileOpening::showInFolder},
        {"install.sh", ReceivedFileOpening::showInFolder},
        {"README", ReceivedFileOpening::showInFolder},
    };
    for (const auto& [name, want] : openings) {
        EXPECT_EQ(openingFor(name), want) << name.toStdString();
    }
}

class FileDetailTest : public test::NetTest {
protected:
    // The test's folders and limit; failures written down.
    struct Backends : MediaBackends {
        explicit Backends(FileDetailTest* test) : test(test) {}
        // Looked up through the fixture on each call, so it answers null once the fixture has
        // dropped its service.
        MediaTransferService* transfer() override { return test->transfer.get(); }
        qint64 receivedFilesMaxBytes() override { return maxBytes; }
        bool showFileError(const QString& text) override {
            test->toasts << text;
            return true;
        }
        FileDetailTest* test;
        // The first factor is 64 bits wide, so the product does not overflow int. A test lowers
        // this to force trimming.
        qint64 maxBytes = 4LL * 1024 * 1024 * 1024;
    };
    // What the page opens, written down instead of handed to the desktop.
    struct RecordingShell : FileShell {
        explicit RecordingShell(FileDetailTest* test) : test(test) {}
        QCoro::Task<bool> openFile(QString path, std::optional<QString> type) override {
            // Only the file name is written down, as the temporary folder differs from run to run.
            // A type is appended when one is passed, so "open:Report.PDF" also shows that none
            // was.
            test->opened << "open:" + QFileInfo(path).fileName() + (type ? ":" + *type : QString());
            co_return true;
        }
        QCoro::Task<bool> showFolder(QString folder) override {
            test->opened << "folder:" + folder;
            co_return true;
        }
        FileDetailTest* test;
    };

    void SetUp() override {
        NetTest::SetUp();
        // Both buckets are the same test server under different path prefixes, so the path of a
        // request tells which bucket was asked. The task is run to its end here, before any page
        // can start a download.
        test::runTask(OssUrlHelper::instance().applyCdnConfig(
            {{"oss_url", server().url("/oss/primary/config/cdn.json")},
             {"oss_failback_url", server().url("/oss/fallback/config/cdn.json")}}));
        auto folders = std::make_shared<test::FakeClientFolders>();
        folders->documentsPath = docs.path();
        folders->temporaryPath = docs.path();
        folders->picturesPath = docs.path();
        transfer = std::make_unique<MediaTransferService>(folders);
        backends = std::make_shared<Backends>(this);
        services.media = backends;
        services.files = std::make_shared<RecordingShell>(this);
    }
    // The page goes first, while the transfer service it reaches through a raw pointer still
    // exists. The URL helper is one shared instance, so it is reset to keep this server's
    // addresses from the next test.
    void TearDown() override {
        page.reset();
        transfer.reset();
        OssUrlHelper::instance().resetForTests();
        NetTest::TearDown();
    }
    server::MediaStore& media() { return server().server().media(); }
    // Stands for a user entering the page: the earlier page is replaced, but the files on disk
    // stay. The look for a copy comes last because the target depends on the name and the key set
    // before it.
    void openPage(const QString& url, const QString& name, const QString& key = "m1") {
        page = std::make_unique<FileDetailPageState>(&services);
        page->setUrl(url);
        page->setName(name);
        page->setMessageKey(key);
        page->checkDownloaded();
    }
    // True means only that the download stopped, by success or by failure; the callers check
    // which. It must be under way as soon as download() returns, or the wait would end at once and
    // prove nothing.
    bool downloadEnds() {
        page->download();
        EXPECT_TRUE(page->downloading());
        return test::waitUntil([&] { return !page->downloading(); });
    }
    // Bucket requests in the order they arrived, including those of earlier pages in the same
    // test.
    QStringList bucketPaths() {
        QStringList out;
        for (const auto& r : server().control().received()) {
            if (r.path.startsWith("/oss/")) out << r.path;
        }
        return out;
    }

    QTemporaryDir docs;
    PageServices services;
    std::shared_ptr<Backends> backends;
    std::unique_ptr<MediaTransferService> transfer;
    std::unique_ptr<FileDetailPageState> page;
    QStringList opened;
    QStringList toasts;
};

TEST_F(FileDetailTest, AMissingCopyMovesOnAndTheFileOpensThroughThePlatform) {
    const QByteArray body(64 * 1024, 'p');
    // Put in the fallback bucket only, so the primary has to miss before the file is found.
    media().putObject("fallback", "files/Report.PDF", body);
    openPage(server().url("/files/Report.PDF"), "../Report.PDF");
    EXPECT_TRUE(page->available());
    EXPECT_TRUE(page->isPdf());
    EXPECT_TRUE(page->localPath().isEmpty());
    ASSERT_TRUE(downloadEnds());
    EXPECT_EQ(bucketPaths(), (QStringList{"/oss/primary/files/Report.PDF", "/oss/fallback/files/Report.PDF"}));
    EXPECT_EQ(page->localPath(), page->targetPath());
    EXPECT_EQ(qv::test::readFile(page->localPath()), body);
    // The finished file is alone in its folder: no partial download is left beside it.
    EXPECT_EQ(QDir(QFileInfo(page->localPath()).absolutePath()).entryList(QDir::Files), QStringList{"Report.PDF"});
    // Never made executable.
    EXPECT_FALSE(QFileInfo(page->localPath()).permissions() &
                 (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(test::runTask(page->runOpen()));
    EXPECT_EQ(opened, QStringList{"open:Report.PDF"});

    // Opened again later: already downloaded, no request.
    openPage(server().url("/files/Report.PDF"), "Report.PDF");
    EXPECT_EQ(page->localPath(), page->targetPath());
    EXPECT_EQ(bucketPaths().size(), 2);
    // The same name from another message is another copy.
    openPage(server().url("/files/Report.PDF"), "Report.PDF", "m2");
    EXPECT_TRUE(page->localPath().isEmpty());
}

TEST_F(FileDetailTest, ARefusalStopsAndACancelEndsQuietly) {
    media().putObject("fallback", "files/a.zip", "zip");
    // The fallback holds the file, yet a 403 must not lead there: unlike a missing object, a
    // refusal ends the walk after one request.
    media().setBucketBehaviour("primary", {403, 0});
    openPage(server().url("/files/a.zip"), "a.zip");
    ASSERT_TRUE(downloadEnds());
    EXPECT_EQ(bucketPaths(), QStringList{"/oss/primary/files/a.zip"});
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith("下载失败: ")) << toasts[0].toStdString();
    EXPECT_TRUE(page->localPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(page->targetPath()));

    toasts.clear();
    media().setBucketBehaviour("primary", {0, 60'000});
    media().putObject("primary", "files/a.zip", QByteArray(1024, 'z'));
    page->download();
    // The refused download made the first request; waiting for the second makes sure the cancel
    // meets a request that has been sent.
    ASSERT_TRUE(test::waitUntil([&] { return bucketPaths().size() == 2; }));
    page->cancelDownload();
    ASSERT_TRUE(test::waitUntil([&] { return !page->downloading(); }));
    EXPECT_TRUE(toasts.isEmpty());
    // A cancel leaves nothing behind: no message, no progress and no file.
    EXPECT_DOUBLE_EQ(page->progress(), 0.0);
    EXPECT_FALSE(QFileInfo::exists(page->targetPath()));
}

TEST_F(FileDetailTest, ReceivedLocalPathsAndProgramsAreNeverOpened) {
    // The file really exists, so the refusals below come from the kind of url and not from a
    // missing file.
    qv::test::writeFile(docs.filePath("secret.txt"), "s");
    for (const QString& url : {docs.filePath("secret.txt"), "file://" + docs.filePath("secret.txt"),
                               QString("smb://host/share/x.txt"), QString("javascript:alert(1)")}) {
        openPage(url, "secret.txt");
        EXPECT_FALSE(page->available()) << url.toStdString();
        EXPECT_TRUE(page->localPath().isEmpty());
        page->download();
        EXPECT_FALSE(page->downloading());
        EXPECT_FALSE(test::runTask(page->runOpen()));
    }
    EXPECT_TRUE(opened.isEmpty());

    // A program from a message: downloaded, then only its folder is shown.
    media().putObject("primary", "files/setup.exe", "MZ");
    openPage(server().url("/files/setup.exe"), "setup.exe");
    EXPECT_TRUE(page->opensFolder());
    ASSERT_TRUE(downloadEnds());
    ASSERT_FALSE(page->localPath().isEmpty());
    EXPECT_TRUE(test::runTask(page->runOpen()));
    EXPECT_EQ(opened, QStringList{"folder:" + QFileInfo(page->localPath()).absolutePath()});
}

// Received copies stay under their limit: a tree already too large is
// trimmed when the first page looks for a copy, and a download that passes
// the limit removes the copy opened least recently (not the one fetched
// first), never the new one.
TEST_F(FileDetailTest, ReceivedCopiesStayUnderTheirLimitLeastRecentlyOpenedFirst) {
    // Sets both times, so the copy looks old whichever one is compared. The file must be open for
    // its times to be set. A failed assertion here leaves only the lambda, not the test.
    const auto age = [](const QString& path, int hoursAgo) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo);
        ASSERT_TRUE(f.setFileTime(then, QFileDevice::FileModificationTime));
        ASSERT_TRUE(f.setFileTime(then, QFileDevice::FileAccessTime));
    };
    // Two copies of 1024 bytes fit (2048), a third does not (3072), so the last download has to
    // remove exactly one. The stale file of 4000 bytes is over the limit by itself.
    backends->maxBytes = 3000;
    const QString stale = docs.filePath("received/0000/stale.bin");
    QDir().mkpath(QFileInfo(stale).absolutePath());
    qv::test::writeFile(stale, QByteArray(4000, 's'));
    age(stale, 48);
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
        media().putObject("primary", QString("files/") + name, QByteArray(1024, name[0]));
    }

    openPage(server().url("/files/a.zip"), "a.zip", "m1");
    EXPECT_FALSE(QFileInfo::exists(stale));
    ASSERT_TRUE(downloadEnds());
    const QString a = page->localPath();
    // Left at two hours against one hour for b, a would be the first to go if the later visit did
    // not count.
    age(a, 2);
    openPage(server().url("/files/b.zip"), "b.zip", "m2");
    ASSERT_TRUE(downloadEnds());
    const QString b = page->localPath();
    age(b, 1);

    openPage(server().url("/files/a.zip"), "a.zip", "m1");  // opened again: in use now
    ASSERT_EQ(page->localPath(), a);
    // The visit to a only looked for its copy and never ran an open, and that is enough to make it
    // newer than b. Fetching c therefore removes b, and a and c remain with 2048 bytes.
    openPage(server().url("/files/c.zip"), "c.zip", "m3");
    ASSERT_TRUE(downloadEnds());
    EXPECT_TRUE(QFileInfo::exists(page->localPath()));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
}  // namespace qv::ui
