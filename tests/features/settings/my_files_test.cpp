/*
 * Tests the page that lists a user's files, on a real temporary folder: which entries are shown,
 * how they are sorted, and what a deletion or a failed read does to the list. The page gets its
 * folder from a function, so a test can point it elsewhere between two loads. loadFiles() reads
 * the disk, while changeSort() works on the list already held. The last test checks the rules for
 * ages, kinds and executable types without a page.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/base/clock.h"
#include "features/settings/my_files_page_state.h"

namespace qv::settings {
namespace {

class MyFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void write(const QString& name, qint64 size, qint64 ageSeconds) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        file.close();
        // Opened again just to set the time. The content was flushed by the close before; a write
        // after this point would move the modification time back to now.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    QStringList names(const MyFilesPageState& page) {
        QStringList list;
        for (const MyFileEntry& f : page.files()) list << f.name;
        return list;
    }
    QTemporaryDir dir;
};

TEST_F(MyFilesTest, OnlyPlainFilesOfTheUserAreListed) {
    // Of these eight only report.pdf may remain. Backup.DB shows that the extension is compared
    // without regard to case.
    for (const char* name : {"a.db", "b.db-wal", "c.json", "run.log", ".hidden", "x.lock", "Backup.DB", "report.pdf"}) {
        write(QString::fromLatin1(name), 10, 0);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // The link leads to a file that is itself listed, so it is left out for being a link and not
    // for its type.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("report.pdf")), dir.filePath(QStringLiteral("link.pdf"))));
    MyFilesPageState page([&] { return dir.path(); });
    // A new page counts as loading until its first loadFiles() has ended, so an unread list is not
    // taken for an empty one.
    EXPECT_TRUE(page.loading());
    page.loadFiles();
    EXPECT_FALSE(page.loading());
    EXPECT_EQ(names(page), QStringList{QStringLiteral("report.pdf")});
    EXPECT_EQ(page.count(), 1);
}

TEST_F(MyFilesTest, TheThreeSortsReorderTheShownListWithoutReadingAgain) {
    // Sizes and ages are all different, so no order depends on how ties are broken.
    write(QStringLiteral("b.txt"), 300, 60);
    write(QStringLiteral("A.txt"), 100, 30);
    write(QStringLiteral("c.txt"), 200, 90);
    MyFilesPageState page([&] { return dir.path(); });
    page.loadFiles();
    EXPECT_EQ(page.sortText(), QStringLiteral("时间"));
    EXPECT_EQ(names(page), (QStringList{"A.txt", "b.txt", "c.txt"})) << "newest first";

    write(QStringLiteral("new.txt"), 1, 0);  // not read by a sort
    page.changeSort(QStringLiteral("size"));
    EXPECT_EQ(names(page), (QStringList{"b.txt", "c.txt", "A.txt"}));
    // Time and name give the same order for these files. The size sort in between is what makes
    // this step show a real change.
    page.changeSort(QStringLiteral("name"));
    EXPECT_EQ(names(page), (QStringList{"A.txt", "b.txt", "c.txt"})) << "case is ignored";
    EXPECT_EQ(page.sortText(), QStringLiteral("名称"));
}

TEST_F(MyFilesTest, DeleteRemovesTheFileAndAnUnreadableFolderKeepsTheList) {
    write(QStringLiteral("keep.txt"), 1, 0);
    write(QStringLiteral("gone.txt"), 1, 0);
    QString folder = dir.path();
    MyFilesPageState page([&] { return folder; });
    page.loadFiles();
    ASSERT_EQ(page.count(), 2);

    // A path outside the list is ignored, so the page deletes nothing it has not shown.
    page.deleteFile(QStringLiteral("/etc/passwd"));  // not one of the listed files
    EXPECT_EQ(page.count(), 2);
    page.deleteFile(dir.filePath(QStringLiteral("gone.txt")));
    EXPECT_EQ(names(page), QStringList{QStringLiteral("keep.txt")});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gone.txt"))));

    // A failed read still ends the loading state, and the entry from the last good read stays.
    folder = dir.filePath(QStringLiteral("missing"));
    page.loadFiles();
    EXPECT_FALSE(page.loading());
    EXPECT_EQ(page.count(), 1);
}

TEST(MyFilesRulesTest, AgesKindsAndRiskyTypes) {
    ManualClock clock;
    // Declared after the clock, so it is undone before the clock it points to is destroyed.
    ScopedClock scoped(&clock);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.nowMs());
    // Ages are rounded down to the largest full unit: 61 minutes give 1 hour, 6 days and 23 hours
    // give 6 days. A time 30 seconds in the future counts as just now.
    const struct {
        qint64 secondsAgo;
        const char* text;
    } ages[] = {{-30, "刚刚"}, {59, "刚刚"}, {60, "1分钟前"}, {61 * 60, "1小时前"}, {(6 * 24 + 23) * 3600, "6天前"}};
    for (const auto& a : ages) {
        EXPECT_EQ(formatFileAge(now.addSecs(-a.secondsAgo)), QString::fromUtf8(a.text)) << a.secondsAgo;
    }
    // Eight days is too old for a count of days, so the month and day are shown, without leading
    // zeros.
    const QDateTime old = now.addDays(-8);
    EXPECT_EQ(formatFileAge(old), QStringLiteral("%1月%2日").arg(old.date().month()).arg(old.date().day()));

    EXPECT_EQ(fileKindOf(QStringLiteral("Photo.JPG")).badge, QStringLiteral("JPG"));
    EXPECT_EQ(fileKindOf(QStringLiteral("Photo.JPG")).tint, QStringLiteral("#8B5CF6"));
    // No extension means an empty badge and a different tint from the picture's.
    EXPECT_EQ(fileKindOf(QStringLiteral("README")).badge, QString());
    EXPECT_EQ(fileKindOf(QStringLiteral("README")).tint, QStringLiteral("#94A3B8"));
    for (const char* name : {"setup.EXE", "run.sh", "tool.AppImage", "x.desktop", "a.apk", "s.ps1"}) {
        EXPECT_TRUE(isExecutableFile(QString::fromLatin1(name))) << name;
    }
    // The last name is exe without a dot: it is a bare file name, not an extension, and must not
    // match.
    for (const char* name : {"report.pdf", "README", "photo.jpg", "exe"}) {
        EXPECT_FALSE(isExecutableFile(QString::fromLatin1(name))) << name;
    }
}

}  // namespace
}  // namespace qv::settings
