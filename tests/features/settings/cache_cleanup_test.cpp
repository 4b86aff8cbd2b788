/*
 * Exercises cache cleanup on real files in a throwaway directory: sizing, clearing, and the helper
 * process that clears once the client has exited. The service gets its folders from a fake: the
 * cache and the runtime folder are counted and cleared, while the support folder holds data that
 * must survive. CacheCleanupRowState turns the service's results into the texts and signals of a
 * settings row. Failures are forced through the fake's deleteError or the service's options, so no
 * test needs a file that is really locked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>

#include "features/settings/cache_cleanup_row_state.h"
#include "features/settings/cache_cleanup_service.h"
#include "support/fake_cache_folders.h"
#include "support/test_support.h"

namespace qv::settings {
namespace {

using test::runTask;
using test::waitUntil;

// The unit changes at exact powers of 1024: 1023 is still whole bytes, 1024 is the first value
// with a decimal. 1572864 / 1048576 gives 1.5MB.
TEST(CacheSizeTest, FormatTable) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0B"}, {1023, "1023B"}, {1024, "1.0KB"}, {1572864, "1.5MB"}, {1073741824, "1.0GB"}};
    for (const auto& c : cases) EXPECT_EQ(formatCacheSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // The first three errors are classed as curable by a restart; a denied permission is not, and
    // counts as a plain failure.
    EXPECT_EQ(classifyDeleteError(EBUSY), CacheClearResult::restartRequired);
    EXPECT_EQ(classifyDeleteError(ETXTBSY), CacheClearResult::restartRequired);
    EXPECT_EQ(classifyDeleteError(ENOTEMPTY), CacheClearResult::restartRequired);
    EXPECT_EQ(classifyDeleteError(EACCES), CacheClearResult::failed);
}

class CacheCleanupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        cache = root.filePath(QStringLiteral("cache"));
        temp = root.filePath(QStringLiteral("runtime"));
        support = root.filePath(QStringLiteral("support"));
        QDir().mkpath(cache + QStringLiteral("/images/sub"));
        QDir().mkpath(temp);
        QDir().mkpath(support);
    }
    // ASSERT_TRUE returns from the function it stands in, so this has to return void, and a
    // failure here does not stop the calling test.
    static void write(const QString& path, qint64 size) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    // The paths are copied when this is called, so a test that moves the cache must assign the new
    // path first.
    std::shared_ptr<test::FakeCacheFolders> cacheFolders() {
        auto folders = std::make_shared<test::FakeCacheFolders>();
        folders->cachePath = cache;
        folders->helperPath = support + QStringLiteral("/cleanup");
        folders->temporaryPath = temp;
        return folders;
    }
    QTemporaryDir root;
    QString cache, temp, support;
    std::shared_ptr<test::FakeRestartedProcess> process = std::make_shared<test::FakeRestartedProcess>();
};

TEST_F(CacheCleanupTest, TheSizeCountsWhatIsClearedAndDropsToZero) {
    write(cache + QStringLiteral("/a.bin"), 1000);
    write(cache + QStringLiteral("/images/sub/b.bin"), 24);
    write(temp + QStringLiteral("/voice.tmp"), 1024);
    write(support + QStringLiteral("/store.db"), 5000);  // never counted, never cleared
    // A link from the cache to the 5000 bytes outside. Following it would push the size past 1000
    // + 24 + 1024 = 2048 bytes, or delete the store itself.
    ASSERT_TRUE(QFile::link(support + QStringLiteral("/store.db"), cache + QStringLiteral("/link.db")));
    const auto service = std::make_shared<LinuxCacheCleanupService>(cacheFolders(), process);
    CacheCleanupRowState row(service);
    EXPECT_EQ(row.trailingText(), QStringLiteral("计算中..."));
    // No size is known before the first refresh, so the brackets in the question are empty.
    EXPECT_EQ(row.confirmText(), QStringLiteral("确定要清空缓存吗？（）"));
    runTask(row.refreshSizeTask());
    EXPECT_EQ(row.sizeText(), QStringLiteral("2.0KB"));

    runTask(row.clearTask());
    EXPECT_EQ(row.sizeText(), QStringLiteral("0B"));
    EXPECT_FALSE(QDir(cache).exists());
    EXPECT_TRUE(QDir(temp).exists()) << "the temporary folder stays, emptied";
    EXPECT_TRUE(QFile::exists(support + QStringLiteral("/store.db")));

    // Missing now: cleared at once.
    EXPECT_EQ(runTask(service->clear()), CacheClearResult::cleared);
}

TEST_F(CacheCleanupTest, AFileInUseAsksForTheRestartAndADeniedOneFails) {
    write(cache + QStringLiteral("/a.bin"), 10);
    const auto folders = cacheFolders();
    const auto service = std::make_shared<LinuxCacheCleanupService>(folders, process);
    CacheCleanupRowState row(service);
    runTask(row.refreshSizeTask());
    QSignalSpy restart(&row, &CacheCleanupRowState::restartRequested);
    QSignalSpy failed(&row, &CacheCleanupRowState::failed);

    // The same clear is run twice with different errors, so the error alone decides between the
    // restart question and the failure message.
    folders->deleteError = EBUSY;
    runTask(row.clearTask());
    EXPECT_EQ(restart.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(row.sizeText(), QStringLiteral("10B")) << "the size stays until the restart";

    folders->deleteError = EACCES;
    runTask(row.clearTask());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().at(0).toString(), CacheCleanupRowState::kDeleteFailed);
}

// A computation cancelled has no size; on the row, a newer refresh cancels
// the one still running, whose walk then stops and whose answer (older
// than the newer one's) never reaches the row.
TEST_F(CacheCleanupTest, ACancelledOrSupersededSizeComputationAnswersNothing) {
    write(cache + QStringLiteral("/a.bin"), 1000);
    const auto service = std::make_shared<LinuxCacheCleanupService>(cacheFolders(), process);
    // The flag is the cancel switch: already set, it gives no size at all rather than 0; unset,
    // the full 1000 bytes are counted.
    EXPECT_EQ(runTask(computeCacheSize(*service, std::make_shared<std::atomic<bool>>(true))), std::nullopt);
    EXPECT_EQ(runTask(computeCacheSize(*service, std::make_shared<std::atomic<bool>>(false))), 1000);

    // The walks wait in the pool's queue behind a held task, so both
    // refreshes are running when the second starts.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // With one thread allowed and the holder sitting on it, a queued walk cannot begin before held
    // is released. The pool is shared by the whole process, so the old limit is put back at the
    // end.
    pool->setMaxThreadCount(1);
    QSemaphore held;
    QFuture<void> holder = QtConcurrent::run([&held] { held.acquire(); });
    CacheCleanupRowState row(service);
    QSignalSpy changed(&row, &CacheCleanupRowState::sizeTextChanged);
    auto first = row.refreshSizeTask();
    // Written before either walk can begin, so both would find 1000 + 24 = 1024 bytes. The text
    // therefore cannot tell which refresh answered; the single change signal shows that the older
    // one stayed silent.
    write(cache + QStringLiteral("/b.bin"), 24);
    auto second = row.refreshSizeTask();
    held.release();
    runTask(std::move(first));
    runTask(std::move(second));
    // The held task refers to the local semaphore, so it has to end before this scope does.
    holder.waitForFinished();
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(row.sizeText(), QStringLiteral("1.0KB"));
}

// The helper for real: a stand-in process as the client, a stand-in
// executable that the helper starts once the folder is gone; every value
// with blanks, quotes and a command substitution in it.
TEST_F(CacheCleanupTest, TheHelperWaitsForTheClientRemovesTheFolderAndStartsTheClientAgain) {
    const QString odd = root.filePath(QStringLiteral("a b \"c\" $(touch pwned) 'd'"));
    QDir().mkpath(odd + QStringLiteral("/cache"));
    // Must come before cacheFolders() below, which would otherwise hand the service the plain path
    // from SetUp.
    cache = odd + QStringLiteral("/cache");
    write(cache + QStringLiteral("/x.bin"), 10);
    const QString marker = odd + QStringLiteral("/restarted");
    const QString exe = odd + QStringLiteral("/client $(id).sh");
    {
        QFile f(exe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script finds its own folder through $0 and leaves the marker there, beside the cache
        // and not in it, so the marker outlasts the removal.
        f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/restarted\"\n");
        // Closing flushes the text and is needed before the script is run: Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcess standIn;
    standIn.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(standIn.waitForStarted());

    LinuxCacheCleanupService service(cacheFolders(), process);
    const auto launch = runTask(service.launchCleanupHelper(standIn.processId(), cache, exe));
    EXPECT_FALSE(QFile::exists(launch.ready)) << "the client removes the ready file itself";
    EXPECT_FALSE(launch.script.startsWith(cache)) << "never inside the folder it deletes";
    // The mask keeps just the bits that would let the group or others read the script, or others
    // write it; none may be set.
    EXPECT_EQ(QFile::permissions(launch.script) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions{});
    EXPECT_TRUE(QDir(cache).exists()) << "nothing is deleted while the client runs";

    standIn.kill();
    // Also reaps the killed child. Until then it is a zombie whose process id still exists, which
    // could pass for a client that is still running.
    standIn.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 15000));
    EXPECT_FALSE(QDir(cache).exists());
    // The marker can appear while the helper is still finishing, so the script's removal gets a
    // wait of its own.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(launch.script); }, 5000)) << "the helper removes itself";
    // An expanded substitution would create pwned in the working directory of the shell that ran
    // it, so both the test's root and the current directory are checked.
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_EQ(service.takeLastHelperFailure(), std::nullopt);
}

TEST_F(CacheCleanupTest, AHelperThatNeverSignalsIsEndedAndLeavesNoFiles) {
    const QString silent = root.filePath(QStringLiteral("silent.sh"));
    {
        QFile f(silent);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // exec lets sleep take over the shell's process, so ending that one process leaves no
        // child behind.
        f.write("#!/bin/sh\nexec sleep 30\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    LinuxCacheCleanupOptions o;
    // The service starts this program in place of its usual shell, so the ready signal it waits
    // for does not come.
    o.shell = silent;
    const auto service = std::make_shared<LinuxCacheCleanupService>(cacheFolders(), process, o);
    CacheCleanupRowState row(service);
    QSignalSpy failed(&row, &CacheCleanupRowState::failed);
    QElapsedTimer took;
    took.start();
    runTask(row.restartTask(), 15000);
    // The service has to give up by itself, well before the 30 second sleep or the 15 second limit
    // of runTask would end the wait.
    EXPECT_LT(took.elapsed(), 8000);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().at(0).toString(), CacheCleanupRowState::kLaunchFailed);
    EXPECT_FALSE(process->quitCalled) << "the client stays";
    EXPECT_TRUE(
        QDir(support + QStringLiteral("/cleanup")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(cache).exists());
}

}  // namespace
}  // namespace qv::settings
