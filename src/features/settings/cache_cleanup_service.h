#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv::settings {

enum class CacheClearResult { cleared, failed, restartRequired };

// "512B", "1.0KB", "1.5MB", "1.0GB".
QString formatCacheSize(qint64 bytes);
// The bytes of the regular files below the folder, links not followed; 0
// for a missing folder; a file that cannot be read is skipped. Stops early
// (answering what it counted) once cancel is set.
qint64 directorySize(const QString& folder, const std::atomic<bool>* cancel = nullptr);

// The launch of the clean-up helper failed (it could not start, or never
// signalled that it runs).
class CleanupLaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Clearing the client's cache folder; when files in it are still held open
// the folder is removed by a helper process after the client has ended,
// which then starts the client again.
class CacheCleanupService {
public:
    virtual ~CacheCleanupService() = default;
    // The folder that clear() removes (throws when it cannot be named).
    virtual QString cacheDirectory() = 0;
    // What the size on the settings row counts: exactly what clear() takes
    // away.
    virtual QStringList measuredFolders() = 0;
    virtual QCoro::Task<CacheClearResult> clear() = 0;
    // Starts the helper, waits for its ready signal, then ends the client
    // through its orderly shutdown. Throws CleanupLaunchError.
    virtual QCoro::Task<void> restartWithCleanup() = 0;
    // A failure the helper left for the next start, read once (and removed).
    virtual std::optional<QString> takeLastHelperFailure() = 0;
};

// Off the UI thread: the size of the measured folders, 0 for any failure;
// none once cancel is set (the walk stops early, and what it counted so far
// is no size of anything).
QCoro::Task<std::optional<qint64>> computeCacheSize(CacheCleanupService& service,
                                                    std::shared_ptr<const std::atomic<bool>> cancel = {});

// How a delete error number sorts: held files (EBUSY, ETXTBSY, ENOTEMPTY)
// need the restart, every other one is a failure.
CacheClearResult classifyDeleteError(int error);

// The folders the clean-up measures and removes, and the removal itself.
class CacheFolders {
public:
    virtual ~CacheFolders() = default;
    virtual QString cacheDirectory() = 0;   // the folder removed
    virtual QString helperDirectory() = 0;  // a private folder outside it
    // The client's own temporary files (measured, cleared); empty for none.
    virtual QString temporaryFiles() = 0;
    // Removes an existing path's tree; the first error's number, 0 when it
    // is gone. Called off the UI thread.
    virtual int removeTree(const QString& path) = 0;
};

// The device's folders of this client; the helper's beside the support
// files, which a clean-up never touches.
class DeviceCacheFolders final : public CacheFolders {
public:
    QString cacheDirectory() override;
    QString helperDirectory() override;
    QString temporaryFiles() override;
    int removeTree(const QString& path) override;
};

// The running client, as the clean-up that restarts it sees it.
class RestartedProcess {
public:
    virtual ~RestartedProcess() = default;
    virtual qint64 processId() = 0;
    virtual QString executablePath() = 0;
    // The orderly shutdown of the client (the store closed, logs flushed).
    virtual void quit() = 0;
};

// The POSIX layer's waiting for its helper.
struct LinuxCacheCleanupOptions {
    int readyChecks = 50;
    qint64 readyIntervalMs = 100;
    QString shell = QStringLiteral("/bin/sh");
};

class LinuxCacheCleanupService final : public CacheCleanupService {
public:
    LinuxCacheCleanupService(std::shared_ptr<CacheFolders> folders, std::shared_ptr<RestartedProcess> process,
                             LinuxCacheCleanupOptions options = {});
    QString cacheDirectory() override;
    QStringList measuredFolders() override;
    QCoro::Task<CacheClearResult> clear() override;
    QCoro::Task<void> restartWithCleanup() override;
    std::optional<QString> takeLastHelperFailure() override;

    // The helper started, its ready signal seen; the paths it was given.
    struct Launch {
        QString script;
        QString ready;
        qint64 helperPid = 0;
    };
    QCoro::Task<Launch> launchCleanupHelper(qint64 processId, QString cacheDirectory, QString executablePath);
    // The marker file a failing helper writes.
    QString failureMarkerPath() const;

    // The helper's text: fixed, the values only as its arguments.
    static QByteArray helperScript();

private:
    std::shared_ptr<CacheFolders> folders_;
    std::shared_ptr<RestartedProcess> process_;
    LinuxCacheCleanupOptions options_;
};

}  // namespace qv::settings
