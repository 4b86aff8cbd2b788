/*
 * Checks how a message's file is matched to a copy already on disk. The test builds a
 * MediaTransferService over folders in temporary directories, asks downloadedFilePath where a
 * download belongs, puts a file there, and then runs findDownloadedFile over a table of URLs and
 * names. The last step empties the documents folder and repeats a lookup that had succeeded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "media/downloaded_file_check.h"
#include "media/media_transfer_service.h"
#include "media_test_support.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::runTask;

TEST(DownloadedFileCheck, FindsEarlierDownloadsAndOnlyOwnLocalFiles) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("docs"));
    QDir().mkpath(dir.filePath("tmp"));
    QTemporaryDir elsewhere;
    test::writeFile(dir.filePath("tmp/own.pdf"), "pdf");
    test::writeFile(elsewhere.filePath("x.pdf"), "pdf");
    QString documents = dir.filePath("docs");
    MediaTransferFolders folders;
    // Captured by reference, so that the clear() at the end of the test reaches the folders
    // already handed to the transfer service.
    folders.documents = [&documents] { return documents; };
    folders.temporary = [&dir] { return dir.filePath("tmp"); };
    folders.downloads = [] { return std::optional<QString>(); };
    folders.pictures = [&dir] { return dir.filePath("pics"); };
    MediaTransferService transfer(folders);
    const QString first = downloadedFilePath(transfer, "https://h/f/1/report.pdf", "report.pdf");
    test::writeFile(first, "pdf");
    EXPECT_EQ(QFileInfo(first).dir().absolutePath(), QDir(dir.filePath("docs")).absolutePath());
    // What stands before the underscore has to depend on the URL, or the f/2 row below would find
    // this file.
    EXPECT_TRUE(first.endsWith("_report.pdf"));

    struct Case {
        QString url;
        QString name;
        // Decides the local path rows: tmp/own.pdf is found when this is true and refused when it
        // is false, while x.pdf, outside the configured folders, is refused even when it is true.
        bool ownUnconfirmed;
        std::optional<QString> want;
    };
    const QList<Case> cases{
        {"https://h/f/1/report.pdf", "report.pdf", false, first},
        // Another message's file of the same name is another file.
        {"https://h/f/2/other.pdf", "report.pdf", false, std::nullopt},
        {"https://h/f/3/new.pdf", "new.pdf", false, std::nullopt},
        // A name from the message is one file name inside the folder.
        {"https://h/f/1/report.pdf", "../../docs/report.pdf", false, first},
        {dir.filePath("tmp/own.pdf"), "own.pdf", true, dir.filePath("tmp/own.pdf")},
        {dir.filePath("tmp/own.pdf"), "own.pdf", false, std::nullopt},
        {elsewhere.filePath("x.pdf"), "x.pdf", true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runTask(findDownloadedFile(transfer, c.url, c.name, c.ownUnconfirmed)), c.want)
            << c.url.toStdString() << " " << c.name.toStdString();
    }
    documents.clear();  // no documents folder: nothing is found
    EXPECT_EQ(runTask(findDownloadedFile(transfer, "https://h/f/1/report.pdf", "report.pdf", false)),
              std::nullopt);
}

}  // namespace
}  // namespace qv
