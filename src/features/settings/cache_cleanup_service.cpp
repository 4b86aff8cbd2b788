/*
 * Measures and empties the cache, either directly while the client runs or through a shell script
 * after it has quit. Measuring and clearing run on worker threads over the same folder list, so
 * the size shown matches what a clear takes away. When files are held, a clear asks for a restart;
 * that writes the script to a private folder, starts it detached, waits for its ready file and
 * only then quits the client. A script that fails leaves a marker file for the next start to read.
 */
#include "features/settings/cache_cleanup_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <qcoro/qcorofuture.h>

#include "core/base/clock.h"
#include "core/sdk/sdk_paths.h"

namespace qv::settings {

// Each limit is exclusive and the units step by 1024: 1023 gives "1023B", 1536 gives 1536 / 1024 =
// "1.5KB", and 1572864 gives "1.5MB".
QString formatCacheSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral("B");
    if (bytes < 1048576) return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral("KB");
    if (bytes < 1073741824) return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral("MB");
    return QString::number(double(bytes) / 1073741824, 'f', 1) + QStringLiteral("GB");
}

qint64 directorySize(const QString& folder, const std::atomic<bool>* cancel) {
    std::error_code ec;
    const std::filesystem::path root(folder.toStdString());
    if (!std::filesystem::is_directory(root, ec)) return 0;
    qint64 total = 0;
    // Folders without read permission are passed over, and links to folders are not entered by
    // default. Any other iteration error ends the loop, and the sum so far is returned.
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied,
                                                     ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        std::error_code fileError;
        // is_regular_file() follows links, so without the second test a link would add its
        // target's size. Errors go to fileError, not ec, so one unreadable file does not end the
        // walk.
        if (it->is_regular_file(fileError) && !it->is_symlink(fileError)) {
            const auto size = it->file_size(fileError);
            if (!fileError) total += qint64(size);
        }
    }
    return total;
}

// ENOTEMPTY can mean that a file was created while the tree was being removed, so it counts as in
// use; EACCES, for one, gives failed.
CacheClearResult classifyDeleteError(int error) {
    return error == EBUSY || error == ETXTBSY || error == ENOTEMPTY ? CacheClearResult::restartRequired
                                                                    : CacheClearResult::failed;
}

QCoro::Task<std::optional<qint64>> computeCacheSize(CacheCleanupService& service,
                                                    std::shared_ptr<const std::atomic<bool>> cancel) {
    QStringList folders;
    try {
        folders = service.measuredFolders();
    } catch (...) {
        co_return qint64(0);
    }
    // Kept in a local: a temporary in a co_await expression is not safe
    // with the compiler in use. The walk holds the flag itself: whoever
    // set it may be gone by the time the walk looks.
    QFuture<qint64> walk = QtConcurrent::run([folders, cancel] {
        qint64 sum = 0;
        for (const QString& f : folders) sum += directorySize(f, cancel.get());
        return sum;
    });
    const qint64 total = co_await std::move(walk);
    // Checked again because a cancelled walk still returns a number, a partial sum that must not
    // be shown.
    if (cancel && cancel->load()) co_return std::nullopt;
    co_return total;
}

// ---- Linux ----

QString DeviceCacheFolders::cacheDirectory() { return qv::cacheDirectory(); }

QString DeviceCacheFolders::helperDirectory() { return QDir(supportDirectory()).filePath(QStringLiteral("cleanup")); }

QString DeviceCacheFolders::temporaryFiles() { return temporaryDirectory(); }

int DeviceCacheFolders::removeTree(const QString& path) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ec);
    return ec ? ec.value() : 0;
}

LinuxCacheCleanupService::LinuxCacheCleanupService(std::shared_ptr<CacheFolders> folders,
                                                   std::shared_ptr<RestartedProcess> process,
                                                   LinuxCacheCleanupOptions options)
    : folders_(std::move(folders)), process_(std::move(process)), options_(std::move(options)) {}

QString LinuxCacheCleanupService::cacheDirectory() { return folders_->cacheDirectory(); }

QStringList LinuxCacheCleanupService::measuredFolders() {
    const QString cache = QDir(cacheDirectory()).absolutePath();
    // The cache has to stay first: clear() removes that folder whole and only empties the ones
    // after it.
    QStringList folders{cache};
    if (const QString files = folders_->temporaryFiles(); !files.isEmpty()) {
        // The slash in the test below keeps siblings apart: with the cache at /a/cache,
        // /a/cache/tmp is left out as already counted, while /a/cache2 is added.
        const QString temp = QDir(files).absolutePath();
        // Without a runtime folder the temporary files lie in the cache.
        if (temp != cache && !temp.startsWith(cache + QLatin1Char('/'))) folders << temp;
    }
    return folders;
}

namespace {

// Removes the folder's tree; the first error's number, 0 when it is gone.
int removeTree(CacheFolders& folders, const QString& folder) {
    std::error_code ec;
    const std::filesystem::path root(folder.toStdString());
    // symlink_status() looks at the link itself, so a dangling link still counts as present and is
    // removed; a path already gone is a success.
    if (!std::filesystem::exists(std::filesystem::symlink_status(root, ec))) return 0;
    return folders.removeTree(folder);
}

}  // namespace

QCoro::Task<CacheClearResult> LinuxCacheCleanupService::clear() {
    const QString cache = cacheDirectory();
    const QStringList folders = measuredFolders();
    // The removal holds its own reference: the worker may still run when a
    // service is replaced.
    const std::shared_ptr<CacheFolders> owner = folders_;
    QFuture<int> removal = QtConcurrent::run([cache, folders, owner] {
        // Only the first error decides the result, but later entries are still tried: EBUSY here
        // followed by EACCES below still gives restartRequired.
        int first = removeTree(*owner, cache);
        // The client's own temporary files outside the cache: their
        // contents go, the folder stays for files made afterwards.
        for (const QString& f : folders.mid(1)) {
            const QDir dir(f);
            for (const QFileInfo& entry :
                 dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                const int e = removeTree(*owner, entry.absoluteFilePath());
                if (first == 0) first = e;
            }
        }
        return first;
    });
    const int error = co_await std::move(removal);
    co_return error == 0 ? CacheClearResult::cleared : classifyDeleteError(error);
}

QString LinuxCacheCleanupService::failureMarkerPath() const {
    return QDir(folders_->helperDirectory()).filePath(QStringLiteral("cache-cleanup-failure.txt"));
}

std::optional<QString> LinuxCacheCleanupService::takeLastHelperFailure() {
    QFile marker(failureMarkerPath());
    if (!marker.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(marker.readAll()).trimmed();
    marker.close();
    // The marker goes once it has been read, even when its text is blank, so that a later call
    // does not report it again.
    marker.remove();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The ready file is written before the wait for the client's pid to vanish, because the client
// quits only after seeing it; the other order would leave each waiting for the other. Deletion is
// tried up to 60 times with pauses of 0.25 s, about 15 s plus the time rm takes. At the end the
// script deletes itself and then its folder, which works only if nothing else is left in it.
QByteArray LinuxCacheCleanupService::helperScript() {
    // Arguments: client pid, cache folder, executable, ready file, failure
    // marker. No value is ever part of the text.
    return QByteArrayLiteral(
        "#!/bin/sh\n"
        "pid=\"$1\"; dir=\"$2\"; exe=\"$3\"; ready=\"$4\"; marker=\"$5\"\n"
        "printf ready > \"$ready\"\n"
        "while kill -0 \"$pid\" 2>/dev/null; do sleep 0.1; done\n"
        "i=0\n"
        "while [ \"$i\" -lt 60 ]; do\n"
        "  if [ ! -e \"$dir\" ] && [ ! -L \"$dir\" ]; then break; fi\n"
        "  rm -rf -- \"$dir\" 2>/dev/null\n"
        "  if [ ! -e \"$dir\" ] && [ ! -L \"$dir\" ]; then break; fi\n"
        "  i=$((i + 1))\n"
        "  sleep 0.25\n"
        "done\n"
        "if [ -e \"$dir\" ]; then\n"
        "  printf '%s' '缓存目录仍被其他程序占用，未能彻底删除。请关闭占用文件的程序后重试。' > \"$marker\"\n"
        "else\n"
        "  folder=$(dirname -- \"$exe\")\n"
        "  if ! (cd -- \"$folder\" && \"$exe\" </dev/null >/dev/null 2>&1 &); then\n"
        "    printf '%s' '缓存已清理，但无法自动重启应用。请手动启动Quorvane。' > \"$marker\"\n"
        "  fi\n"
        "fi\n"
        "rm -f -- \"$0\"\n"
        "rmdir -- \"$(dirname -- \"$0\")\" 2>/dev/null\n"
        "exit 0\n");
}

QCoro::Task<LinuxCacheCleanupService::Launch> LinuxCacheCleanupService::launchCleanupHelper(qint64 processId,
                                                                                            QString cacheDirectory,
                                                                                            QString executablePath) {
    const QString base = folders_->helperDirectory();
    QDir().mkpath(base);
    // A private folder of its own (mode 0700), never inside the cache.
    QByteArray templ = QDir(base).filePath(QStringLiteral("cleanup-XXXXXX")).toLocal8Bit();
    // mkdtemp() replaces the XXXXXX inside templ's own buffer, so the folder name is read from
    // templ afterwards.
    if (!::mkdtemp(templ.data())) throw CleanupLaunchError("cannot create the helper folder");
    const QString folder = QString::fromLocal8Bit(templ);
    const QString script = QDir(folder).filePath(QStringLiteral("cache-cleanup-%1.sh").arg(processId));
    const QString ready = QDir(folder).filePath(QStringLiteral("cache-cleanup-%1.ready").arg(processId));
    auto removeAll = [&] {
        QFile::remove(script);
        QFile::remove(ready);
        QDir().rmdir(folder);
    };
    {
        const int fd =
            ::open(QFile::encodeName(script).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (fd < 0) {
            removeAll();
            throw CleanupLaunchError("cannot create the helper script");
        }
        const QByteArray text = helperScript();
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            removeAll();
            throw CleanupLaunchError("cannot write the helper script");
        }
    }
    // The shell runs the first argument as the script, which sees it as $0; the rest become $1 to
    // $5 in the order helperScript() reads them.
    const QStringList arguments{script, QString::number(processId), cacheDirectory, executablePath,
                                ready,  failureMarkerPath()};
    qint64 helperPid = 0;
    if (!QProcess::startDetached(options_.shell, arguments, QString(), &helperPid)) {
        removeAll();
        throw CleanupLaunchError("cannot start the helper");
    }
    // With the defaults, 50 checks 100 ms apart give the helper about 5 s.
    for (int check = 0; check < options_.readyChecks; ++check) {
        if (QFile::exists(ready)) {
            // Without this the helper's closing rmdir would find its folder not empty.
            QFile::remove(ready);
            co_return Launch{script, ready, helperPid};
        }
        co_await Clock::instance().sleep(options_.readyIntervalMs);
    }
    // A late helper must not live on, or it would delete the cache once the client ends. The test
    // matters because kill() with pid 0 signals the caller's whole process group.
    if (helperPid > 0) ::kill(pid_t(helperPid), SIGTERM);
    removeAll();
    throw CleanupLaunchError(("Cache cleanup helper did not become ready. (" + options_.shell + QLatin1Char(' ') +
                              arguments.join(QLatin1Char(' ')) + QLatin1Char(')'))
                                 .toStdString());
}

// A failed launch throws out of the await, so quit() is not reached and the client keeps running.
// The helper gets this process's pid because it waits for that process to end before deleting.
QCoro::Task<void> LinuxCacheCleanupService::restartWithCleanup() {
    const qint64 pid = process_->processId();
    const QString cache = cacheDirectory();
    const QString exe = process_->executablePath();
    auto launching = launchCleanupHelper(pid, cache, exe);
    co_await std::move(launching);
    // The orderly shutdown: the store, the logs and the outbox are closed
    // before the helper deletes anything.
    process_->quit();
}

}  // namespace qv::settings
