/*
 * Drives the page of one file: it works out where the received copy lives, downloads it there, and
 * opens it or shows its folder. An http(s) url goes through targetPath() and the received-files
 * budget, while a local path is accepted only with ownLocalFile_. checkDownloaded() or a
 * successful runDownload() fills localPath_, and runOpen() and showInFolder() do nothing until it
 * is set. shown_ and the guard's token keep a download that outlasts the page from touching it.
 */
#include "ui/media/file_detail_page_state.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "core/base/spawn.h"
#include "media/cache_folder_limit.h"
#include "media/media_transfer_service.h"
#include "media/received_file_rules.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"
#include "ui/kit/desktop_platform.h"
#include "ui/media/media_backends.h"

namespace qv::ui {
namespace {

constexpr qint64 kReceivedFilesMaxBytes = 4LL * 1024 * 1024 * 1024;

QString documentsFolder(MediaBackends* media) {
    MediaTransferService* transfer = media ? media->transfer() : nullptr;
    return transfer ? transfer->folders().documents() : PlatformClientFolders().documents();
}

QString receivedFilesFolder(MediaBackends* media) {
    const QString documents = documentsFolder(media);
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("received"));
}

// One budget per received-files tree and limit (tests swap the folders).
CacheFolderBudget* receivedFilesBudget(MediaBackends* media) {
    const QString folder = receivedFilesFolder(media);
    if (folder.isEmpty()) {
        return nullptr;
    }
    static QHash<QString, std::shared_ptr<CacheFolderBudget>> budgets;
    const qint64 limit = media ? media->receivedFilesMaxBytes() : kReceivedFilesMaxBytes;
    // The limit is part of the key, so one folder with two limits gets two budgets. Entries are
    // never removed and the shared_ptr keeps each budget's address when the hash grows, so the raw
    // pointer returned below stays valid for later callers.
    std::shared_ptr<CacheFolderBudget>& budget = budgets[folder + QLatin1Char('|') + QString::number(limit)];
    if (!budget) {
        budget = std::make_shared<CacheFolderBudget>(folder, limit);
    }
    return budget.get();
}

// Without a file shell on the page's services: the desktop's own.
QCoro::Task<bool> defaultOpen(QString path, std::optional<QString> type) {
    // A local of the coroutine, so the shell lives until its answer has come.
    SystemDesktopShell shell;
    auto open = shell.openFileWithShell(path, type);
    const bool ok = co_await std::move(open);
    co_return ok;
}

// The shell and folder are taken by value, because references to the caller's temporaries would
// dangle while this coroutine waits.
QCoro::Task<bool> showFolderWith(std::shared_ptr<FileShell> shell, QString folder) {
    auto run = shell ? shell->showFolder(folder) : defaultOpen(folder, std::nullopt);
    const bool ok = co_await std::move(run);
    co_return ok;
}

}  // namespace

FileDetailPageState::FileDetailPageState(QObject* parent) : FileDetailPageState(nullptr, parent) {}

FileDetailPageState::FileDetailPageState(PageServices* services, QObject* parent)
    : QObject(parent), services_(services) {}

std::shared_ptr<MediaBackends> FileDetailPageState::backends() const {
    return serviceOf(&PageServices::media, services_, this);
}

std::shared_ptr<FileShell> FileDetailPageState::shell() const {
    return serviceOf(&PageServices::files, services_, this);
}

FileDetailPageState::~FileDetailPageState() { closed(); }

void FileDetailPageState::setUrl(const QString& url) {
    url_ = url;
    Q_EMIT fileChanged();
}

void FileDetailPageState::setName(const QString& name) {
    name_ = name;
    Q_EMIT fileChanged();
}

void FileDetailPageState::setSize(double size) {
    size_ = size;
    Q_EMIT fileChanged();
}

void FileDetailPageState::setMessageKey(const QString& key) {
    messageKey_ = key;
    Q_EMIT fileChanged();
}

void FileDetailPageState::setOwnLocalFile(bool own) {
    ownLocalFile_ = own;
    Q_EMIT fileChanged();
}

// Steps are 1024-based with MB as the largest unit: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1572864 gives "1.5 MB".
QString FileDetailPageState::fileSizeText(qint64 bytes) {
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// Only the part after the last dot counts: "a.tar.gz" gives "GZ", and a name without a dot gives
// an empty label.
QString FileDetailPageState::extensionLabelOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

// An http(s) file also needs a target path, so a refused name turns off downloading and opening
// alike.
bool FileDetailPageState::available() const {
    if (isHttpMediaSource(url_)) {
        return !targetPath().isEmpty();
    }
    return ownLocalFile_ && !url_.isEmpty();
}

bool FileDetailPageState::opensFolder() const { return openingFor(name_) == ReceivedFileOpening::showInFolder; }

QString FileDetailPageState::progressText() const {
    return QString::number(progress_ * 100.0, 'f', 1) + QLatin1Char('%');
}

// Worked out anew on each call, with the url standing in for a missing message key. A change of
// name, key or url therefore changes where checkDownloaded() looks for an earlier copy.
QString FileDetailPageState::targetPath() const {
    const QString documents = documentsFolder(backends().get());
    return downloadTargetPath(documents, name_, messageKey_.isEmpty() ? url_ : messageKey_).value_or(QString());
}

void FileDetailPageState::setLocalPath(const QString& path) {
    localPath_ = path;
    Q_EMIT stateChanged();
}

void FileDetailPageState::checkDownloaded() {
    if (!shown_ || !available()) {
        return;
    }
    if (isHttpMediaSource(url_)) {
        if (CacheFolderBudget* budget = receivedFilesBudget(backends().get())) {
            budget->startUp();
        }
        const QString target = targetPath();
        if (QFileInfo(target).isFile()) {
            touchCacheEntry(target);
            setLocalPath(target);
        }
        return;
    }
    setLocalPath(url_);  // the user's own file, listed by the downloads screen
}

void FileDetailPageState::download() {
    if (downloading_ || !available() || !isHttpMediaSource(url_)) {
        return;
    }
    // A QCoro task runs at once up to its first suspension, so downloading_ is already true when
    // this returns and a second call is turned away above.
    spawn(runDownload(), QStringLiteral("file detail download"));
}

QCoro::Task<void> FileDetailPageState::runDownload() {
    downloading_ = true;
    progress_ = 0;
    Q_EMIT stateChanged();
    cancel_ = std::make_shared<TransferCancelHandle>();
    // Taken while the page surely exists; after the wait below, the token must be asked before any
    // member is read.
    const auto token = guard_.token();
    const QString target = targetPath();
    // Held for the whole download: the page may go while it runs.
    const std::shared_ptr<MediaBackends> media = backends();
    // Declared outside the try block because transfer may point to it for the whole download.
    std::unique_ptr<MediaTransferService> own;
    MediaTransferService* transfer = media ? media->transfer() : nullptr;
    if (!transfer) {
        own = MediaTransferService::create();
        transfer = own.get();
    }
    QFileInfo(target).dir().mkpath(QStringLiteral("."));
    std::optional<QString> failure;
    bool ok = false;
    try {
        const auto onProgress = [this, token](double fraction) {
            // The token comes first: shown_ is itself a member of a page that may be gone.
            if (token && shown_) {
                progress_ = fraction;
                Q_EMIT stateChanged();
            }
        };
        auto run = transfer->downloadFile(url_, target, onProgress, cancel_, MediaKind::file);
        co_await std::move(run);
        ok = true;
    } catch (const DownloadCancelledError&) {
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!token || !shown_) {
        co_return;
    }
    // After a cancel neither failure nor ok is set, so no message appears and the page just
    // returns to its idle state.
    if (failure) {
        const QString text = QStringLiteral("下载失败: ") + *failure;
        // The toast is used only when the page's backends do not take the message themselves.
        if (!media || !media->showFileError(text)) AppToast::instance().show(text, AppToast::Error);
    }
    cancel_.reset();
    downloading_ = false;
    progress_ = 0;
    if (ok) {
        // Set directly instead of through setLocalPath(), so that the one signal below reports the
        // path together with the reset progress.
        localPath_ = target;
        if (CacheFolderBudget* budget = receivedFilesBudget(media.get())) {
            budget->added(target);
        }
    }
    Q_EMIT stateChanged();
}

// Only asks for the stop: downloading_ stays true until runDownload() sees the transfer end.
// Without a running download this does nothing.
void FileDetailPageState::cancelDownload() {
    if (cancel_) {
        cancel_->cancel();
    }
}

void FileDetailPageState::openExternally() { spawn(runOpen(), QStringLiteral("file detail open")); }

// No member is read after a wait here, so no token is needed; keep it so, or take one as
// runDownload() does.
QCoro::Task<bool> FileDetailPageState::runOpen() {
    if (localPath_.isEmpty() || !available()) {
        co_return false;
    }
    if (isHttpMediaSource(url_)) {
        touchCacheEntry(localPath_);
    }
    if (opensFolder()) {
        auto show = showFolderWith(shell(), QFileInfo(localPath_).absolutePath());
        const bool ok = co_await std::move(show);
        co_return ok;
    }
    const std::optional<QString> type =
        name_.toLower().endsWith(QLatin1String(".apk"))
            ? std::optional<QString>(QStringLiteral("application/vnd.android.package-archive"))
            : std::nullopt;
    // Held in a local so that the shell outlives the wait even when the page does not.
    const std::shared_ptr<FileShell> files = shell();
    auto open = files ? files->openFile(localPath_, type) : defaultOpen(localPath_, type);
    const bool ok = co_await std::move(open);
    co_return ok;
}

void FileDetailPageState::showInFolder() {
    if (localPath_.isEmpty() || !available()) {
        return;
    }
    const QString folder = QFileInfo(localPath_).absolutePath();
    spawn(showFolderWith(shell(), folder), QStringLiteral("file detail folder"));
}

void FileDetailPageState::closed() {
    if (!shown_) {
        return;
    }
    // Cleared before the cancel, so that a download ending because of it finds the page closed and
    // neither signals nor shows a message. The destructor calls this as well, and the check above
    // makes a second call harmless.
    shown_ = false;
    cancelDownload();
}

}  // namespace qv::ui
