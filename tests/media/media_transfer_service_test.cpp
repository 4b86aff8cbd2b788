/*
 * Runs the media transfer code against a local test server whose buckets answer under "/oss/". The
 * fixture first configures a primary and a fallback bucket, then builds the service on folders
 * that are temporary directories. A download is sent to the primary copy first and moves to the
 * fallback when that copy is missing. Tests steer the buckets through the media store and read the
 * server's request log to see which candidates were asked. The free functions for file names,
 * local sources and the save dialog are checked with no server behaviour involved.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/net/net_fixture.h"
#include "media/media_transfer_service.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"
#include "support/copied.h"
#include "support/fake_client_folders.h"

namespace qv {
namespace {

using test::runTask;

// Both slash styles and a drive prefix are cut away whatever the platform. A name with nothing
// usable left, such as "dir/", ".." or "", becomes "file", so the result can always be joined to a
// folder.
TEST(MediaTransferNames, NamesStayInsideTheirFolder) {
    const QList<QPair<QString, QString>> cases{
        {"a.jpg", "a.jpg"}, {"../../etc/passwd", "passwd"}, {"C:\\x\\y.png", "y.png"}, {"dir/", "file"}, {"..", "file"},
        {"", "file"},       {"c:evil.exe", "evil.exe"},
    };
    QTemporaryDir dir;
    for (const auto& [name, base] : cases) {
        EXPECT_EQ(safeBaseName(name), base) << name.toStdString();
        // The joined path must use the same reduced name: "../../etc/passwd" ends up as "passwd"
        // directly inside dir.
        EXPECT_EQ(pathInside(dir.path(), name), QDir(dir.path()).filePath(base)) << name.toStdString();
    }
}

TEST(MediaTransferNames, LocalSourcesOnlyForOwnMessagesInOwnFolders) {
    QTemporaryDir own;
    QTemporaryDir other;
    // Both files exist, so a refusal below comes from the rule and not from a missing file.
    test::writeFile(own.filePath("v.mp4"), "x");
    test::writeFile(other.filePath("v.mp4"), "x");
    const QStringList folders{own.path()};
    struct Case {
        QString source;
        bool ownUnconfirmed;
        bool want;
    };
    // A source passes only when it is an absolute path or file URL inside an own folder and the
    // message is the user's own unconfirmed one. The "/../" case begins with the text of the own
    // folder but resolves into its sibling, so comparing raw prefixes would wrongly accept it.
    const QList<Case> cases{
        {own.filePath("v.mp4"), true, true},
        {"file://" + own.filePath("v.mp4"), true, true},
        {own.filePath("v.mp4"), false, false},  // content from others names no local file
        {other.filePath("v.mp4"), true, false},
        {own.path() + "/../" + QFileInfo(other.path()).fileName() + "/v.mp4", true, false},
        {"relative/v.mp4", true, false},
        {"https://h/v.mp4", true, false},  // downloaded, never read as a path
        {"content://x/v.mp4", true, false},
        {"", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAcceptableLocalMediaSource(c.source, c.ownUnconfirmed, folders), c.want) << c.source.toStdString();
    }
    EXPECT_TRUE(isHttpMediaSource("https://h/v.mp4"));
    EXPECT_FALSE(isHttpMediaSource("file:///tmp/v.mp4"));
}

// Stands in for the user: it returns the prepared answer at once, and an answer left unset acts as
// a dismissed dialog.
class FakeSaveDialog : public SaveFileDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QString title, QString name, QString filter) override {
        asked << title + "|" + name + "|" + filter;
        co_return test::copied(answer);
    }
    // One "title|name|filter" entry per call, added even when the answer is empty.
    QStringList asked;
    std::optional<QString> answer;
};

class MediaTransferTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // The helper is one shared instance, so this configuration would reach later tests if
        // TearDown did not reset it.
        runTask(OssUrlHelper::instance().applyCdnConfig(
            {{"oss_url", server().url("/oss/primary/config/cdn.json")},
             {"oss_failback_url", server().url("/oss/fallback/config/cdn.json")}}));
        folders->documentsPath = docs.path();
        folders->temporaryPath = temp.path();
        folders->downloadsPath = downloads.path();
        folders->picturesPath = pictures.path();
        service = std::make_unique<MediaTransferService>(folders);
    }
    void TearDown() override {
        service.reset();
        OssUrlHelper::instance().resetForTests();
        NetTest::TearDown();
    }
    server::MediaStore& media() { return server().server().media(); }
    // Copies the bucket requests out of the log in their logged order. Each call reads the log
    // afresh, which lets waitUntil poll it.
    QList<server::ReceivedRequest> bucketRequests() {
        QList<server::ReceivedRequest> out;
        for (const auto& r : server().control().received()) {
            if (r.path.startsWith("/oss/")) {
                out << r;
            }
        }
        return out;
    }
    QTemporaryDir docs, temp, downloads, pictures;
    // Shared with the service, so a path changed in mid-test affects the service's next call.
    std::shared_ptr<test::FakeClientFolders> folders = std::make_shared<test::FakeClientFolders>();
    std::unique_ptr<MediaTransferService> service;
};

TEST_F(MediaTransferTest, DownloadMovesOnFromAMissingCopyAndReportsProgress) {
    const QByteArray body(200 * 1024, 'f');
    // Only the fallback holds the object, so the primary's answer is a missing copy and a second
    // request must follow.
    media().putObject("fallback", "files/doc.pdf", body);
    QList<double> fractions;
    const QString target = service->documentsFilePath("../doc.pdf");
    runTask(service->downloadFile(server().url("/files/doc.pdf"), target, [&](double f) { fractions << f; }));
    EXPECT_EQ(test::readFile(target), body);
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    const auto requests = bucketRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/oss/primary/files/doc.pdf");
    // Neither bucket may be sent an authorization header.
    for (const auto& r : requests) {
        EXPECT_TRUE(r.header("authorization").isEmpty());
    }
}

TEST_F(MediaTransferTest, ARefusalIsRaisedAndLeavesNoFile) {
    media().putObject("fallback", "files/doc.pdf", "x");
    media().setBucketBehaviour("primary", {403, 0});
    const QString target = service->documentsFilePath("doc.pdf");
    EXPECT_THROW(runTask(service->downloadFile(server().url("/files/doc.pdf"), target)), MediaTransferError);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The fallback does hold the file, yet a 403 must end the download: only a missing copy moves
    // on, not a refusal.
    ASSERT_EQ(bucketRequests().size(), 1);
    EXPECT_EQ(bucketRequests().first().path, "/oss/primary/files/doc.pdf");
}

TEST_F(MediaTransferTest, CancellingStopsTheRequest) {
    media().putObject("primary", "files/big.bin", QByteArray(1024, 'b'));
    // The long delay keeps the answer outstanding, so the cancel is what ends the download.
    media().setBucketBehaviour("primary", {0, 60'000});
    auto handle = std::make_shared<TransferCancelHandle>();
    const QString target = service->documentsFilePath("big.bin");
    bool cancelled = false;
    bool done = false;
    // The lambda captures nothing because its closure object dies at the end of this statement,
    // while the coroutine runs on with its own copies of the parameters. The two flags are passed
    // as pointers to locals that the test keeps alive while it waits.
    [](MediaTransferService* s, QString url, QString path, std::shared_ptr<TransferCancelHandle> h, bool* cancelledOut,
       bool* doneOut) -> QCoro::Task<void> {
        try {
            auto run = s->downloadFile(url, path, {}, h);
            co_await std::move(run);
        } catch (const DownloadCancelledError&) {
            *cancelledOut = true;
        }
        *doneOut = true;
    }(service.get(), server().url("/files/big.bin"), target, handle, &cancelled, &done);
    // Cancelling only after the request has arrived makes sure a running transfer is stopped, not
    // one that never began.
    ASSERT_TRUE(test::waitUntil([&] { return !bucketRequests().isEmpty(); }));
    EXPECT_EQ(bucketRequests().first().path, "/oss/primary/files/big.bin");
    handle->cancel();
    // done is set after a normal return as well as after a cancel; cancelled tells the two apart.
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(MediaTransferTest, ABodyOfUnknownSizeIsSavedWithoutProgress) {
    const QByteArray body(64 * 1024, 'u');
    media().putObject("primary", "files/stream.bin", body);
    media().setBucketBehaviour("primary", {0, 0, true});
    int reports = 0;
    const QString target = service->documentsFilePath("stream.bin");
    runTask(service->downloadFile(server().url("/files/stream.bin"), target, [&](double) { ++reports; }));
    EXPECT_EQ(test::readFile(target), body);
    EXPECT_EQ(reports, 0);  // no total: no fraction to report
    // A missing length is no failure, so the fallback is not asked.
    ASSERT_EQ(bucketRequests().size(), 1);
}

// The cancel reaches whichever candidate is running, the fallback too, and
// the first candidate's missing copy leaves nothing behind.
TEST_F(MediaTransferTest, CancellingDuringTheFallbackEndsQuietlyAndLeavesNoFile) {
    media().putObject("fallback", "files/big.bin", QByteArray(1024, 'b'));
    media().setBucketBehaviour("fallback", {0, 60'000});
    auto handle = std::make_shared<TransferCancelHandle>();
    const QString target = service->documentsFilePath("big.bin");
    bool cancelled = false;
    bool done = false;
    [](MediaTransferService* s, QString url, QString path, std::shared_ptr<TransferCancelHandle> h, bool* cancelledOut,
       bool* doneOut) -> QCoro::Task<void> {
        try {
            auto run = s->downloadFile(url, path, {}, h);
            co_await std::move(run);
        } catch (const DownloadCancelledError&) {
            *cancelledOut = true;
        }
        *doneOut = true;
    }(service.get(), server().url("/files/big.bin"), target, handle, &cancelled, &done);
    // The second request shows that the primary's missing copy has been passed over and the
    // fallback is now pending.
    ASSERT_TRUE(test::waitUntil([&] { return bucketRequests().size() == 2; }));
    EXPECT_EQ(bucketRequests()[0].path, "/oss/primary/files/big.bin");
    EXPECT_EQ(bucketRequests()[1].path, "/oss/fallback/files/big.bin");
    EXPECT_FALSE(done);
    handle->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The cancel must not start another bucket request.
    EXPECT_EQ(bucketRequests().size(), 2);
}

TEST_F(MediaTransferTest, SavesGoToTheUsersFolders) {
    const QString pic = temp.filePath("p.jpg");
    test::writeFile(pic, "jpeg");
    const QString saved = service->saveToPhotoAlbum(pic, false);
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QDir(pictures.path()).absolutePath());
    EXPECT_EQ(test::readFile(saved), "jpeg");
    EXPECT_NE(service->saveToPhotoAlbum(pic, false), saved);  // an existing copy is kept

    // The climbing part is dropped and the absent extension is filled in, while "card.png" below
    // keeps its own.
    EXPECT_EQ(service->saveImageBytesToFile("png", "../qr"), downloads.filePath("qr.png"));
    // Without a downloads folder, the save falls back to the temporary one.
    folders->downloadsPath = std::nullopt;
    EXPECT_EQ(service->saveImageBytesToFile("png", "card.png"), temp.filePath("card.png"));

    FakeSaveDialog dialog;
    // No answer is set yet, so nothing is chosen and no path comes back.
    EXPECT_EQ(runTask(saveFileAsDialog(dialog, "123.mp4", pic)), std::nullopt);
    dialog.answer = docs.filePath("chosen.mp4");
    EXPECT_EQ(runTask(saveFileAsDialog(dialog, "noext", pic)), docs.filePath("chosen.mp4"));
    EXPECT_EQ(test::readFile(docs.filePath("chosen.mp4")), "jpeg");
    // The filter is the suggested name's extension without its dot, and is empty when there is
    // none.
    EXPECT_EQ(dialog.asked, QStringList({"保存到|123.mp4|mp4", "保存到|noext|"}));
}

}  // namespace
}  // namespace qv
