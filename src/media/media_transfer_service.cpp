/*
 * Brings media into local files and judges which local files may serve as media sources. Downloads
 * try candidate URLs in turn, while the save functions copy a finished file or write image bytes
 * into folders supplied by the ClientFolders object. Names joined to those folders pass through
 * safeBaseName and pathInside; the download's save path and the path chosen in the dialog are used
 * as given. Failures are thrown as MediaTransferError and a cancelled download as
 * DownloadCancelledError, so a normal return from a save function means the file was written, or
 * that the dialog was dismissed.
 */
#include "media/media_transfer_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include "core/sdk/sdk_paths.h"
#include "media/media_fetch.h"
#include "media/oss_url_rules.h"

namespace qv {

QString safeBaseName(const QString& name) {
    QString base = name;
    // Each pass keeps what follows the last separator, on every platform alike: "a/b\c:d.png"
    // shrinks to "b\c:d.png", then "c:d.png", then "d.png".
    for (const QChar sep : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')}) {
        const qsizetype i = base.lastIndexOf(sep);
        if (i >= 0) {
            base = base.mid(i + 1);
        }
    }
    // Null characters go before the test for dot names; otherwise two dots with a null between
    // them would pass it and turn into ".." afterwards.
    base.remove(QChar(0));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) {
        return QStringLiteral("file");
    }
    return base;
}

QString pathInside(const QString& folder, const QString& name) {
    const QString dir = QDir(folder).absolutePath();
    const QString path = QDir(dir).filePath(safeBaseName(name));
    // The folder was made absolute above, so both sides have the same form and plain equality
    // proves that the file sits directly in it, not in a subfolder or a parent.
    if (QFileInfo(path).absolutePath() != dir) {
        throw MediaTransferError("file name leaves its folder");
    }
    return path;
}

namespace {

// QUORVANE_HOME moves every folder of the client under one root, the user's
// Downloads and Pictures included: an isolated client (a test) never writes
// into the real ones.
QString isolatedFolder(const QString& name) {
    const QString root = qEnvironmentVariable("QUORVANE_HOME");
    return root.isEmpty() ? QString() : QDir(root).filePath(name);
}

}  // namespace

QString PlatformClientFolders::documents() { return documentsDirectory(); }

QString PlatformClientFolders::temporary() { return temporaryDirectory(); }

std::optional<QString> PlatformClientFolders::downloads() {
    const QString isolated = isolatedFolder(QStringLiteral("Downloads"));
    const QString d =
        !isolated.isEmpty() ? isolated : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // No folder is reported as nullopt, leaving the fallback to the caller, whereas pictures()
    // falls back to the documents folder itself.
    return d.isEmpty() ? std::nullopt : std::optional<QString>(d);
}

QString PlatformClientFolders::pictures() {
    const QString isolated = isolatedFolder(QStringLiteral("Pictures"));
    const QString d =
        !isolated.isEmpty() ? isolated : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return d.isEmpty() ? documentsDirectory() : d;
}

MediaTransferService::MediaTransferService(std::shared_ptr<ClientFolders> folders, QObject* parent)
    : QObject(parent), folders_(std::move(folders)) {}

std::unique_ptr<MediaTransferService> MediaTransferService::create() {
    return std::make_unique<MediaTransferService>(std::make_shared<PlatformClientFolders>());
}

QString MediaTransferService::documentsFilePath(const QString& name) const {
    return pathInside(folders_->documents(), name);
}

QString MediaTransferService::tempFilePath(const QString& name) const {
    return pathInside(folders_->temporary(), name);
}

// Tries the candidates in order until one is stored at savePath. The fetcher belongs to this
// coroutine and lives until it finishes, and its time and size limits depend on the media kind.
QCoro::Task<void> MediaTransferService::downloadFile(QString url, QString savePath, ProgressFn onProgress,
                                                     std::shared_ptr<TransferCancelHandle> controller, MediaKind kind) {
    const QStringList candidates = candidateUrls(url);
    const DownloadBounds bounds = downloadBoundsFor(kind);
    MediaFetcher::Limits limits;
    limits.connectTimeoutMs = 30'000;
    limits.receiveTimeoutMs = bounds.idleMs;
    limits.deadlineMs = bounds.deadlineMs;
    limits.maxBytes = bounds.maxBytes;
    auto fetcher = std::make_unique<MediaFetcher>(limits);
    QPointer<MediaFetcher> guard = fetcher.get();
    if (controller) {
        // A handle cancelled beforehand ends the call before any request is made.
        if (controller->isCancelled()) {
            throw DownloadCancelledError();
        }
        // The handle is shared and may outlive the fetcher, for instance after a throw, so the
        // callback holds a QPointer that turns null when the fetcher is destroyed.
        controller->setStop([guard] {
            if (guard) {
                guard->abortAll();
            }
        });
    }
    const auto progress = [onProgress](qint64 received, qint64 total) {
        // Without a known total there is no fraction to report, and the test also prevents
        // division by zero; 250 of 1000 bytes reports 0.25.
        if (onProgress && total > 0) {
            onProgress(static_cast<double>(received) / static_cast<double>(total));
        }
    };
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        auto fetch =
            fetcher->fetchToFile(candidates[i], savePath, progress, controller ? controller->token() : nullptr);
        const MediaFetchResult result = co_await std::move(fetch);
        if (result.ok) {
            if (controller) {
                controller->setStop({});
            }
            co_return;
        }
        // Cancellation is tested before the retry rule, so a stopped download never moves on to
        // the next candidate. The handle is asked as well, since the stop may surface as another
        // kind of error.
        if (result.error->kind == HttpErrorKind::cancel || (controller && controller->isCancelled())) {
            QFile::remove(savePath);
            throw DownloadCancelledError();
        }
        const bool last = i == candidates.size() - 1;
        // Of three candidates, a retryable failure of the first or second moves on, while one of
        // the third, or a failure that is not retryable, is thrown. Whatever lies at savePath is
        // removed in each case.
        if (!last && isRetryableDownloadError(*result.error)) {
            QFile::remove(savePath);
            continue;
        }
        QFile::remove(savePath);
        throw MediaTransferError((httpErrorKindName(result.error->kind) + QStringLiteral(" ") + result.error->message +
                                  QStringLiteral(" (") + urlForLog(candidates[i]) + QStringLiteral(")"))
                                     .toStdString());
    }
}

QString MediaTransferService::saveToPhotoAlbum(const QString& path, bool isVideo) {
    const QString folder = folders_->pictures();
    QDir().mkpath(folder);
    QString name = safeBaseName(QFileInfo(path).fileName());
    const QString target = pathInside(folder, name);
    // QFile::copy refuses to overwrite, so a taken name gets the current milliseconds and an
    // underscore in front. If that name is taken too, the copy fails and throws.
    if (QFileInfo::exists(target)) {
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        name = stamp + QLatin1Char('_') + name;
    }
    const QString finalPath = pathInside(folder, name);
    if (!QFile::copy(path, finalPath)) {
        throw MediaTransferError(isVideo ? "the video could not be saved" : "the picture could not be saved");
    }
    return finalPath;
}

QString MediaTransferService::saveImageBytesToFile(const QByteArray& bytes, const QString& name) {
    QString file = safeBaseName(name);
    // The test is case-sensitive: "a.PNG" becomes "a.PNG.png". The bytes are written unchanged.
    if (!file.endsWith(QLatin1String(".png"))) {
        file += QStringLiteral(".png");
    }
    const QString folder = folders_->downloads().value_or(folders_->temporary());
    QDir().mkpath(folder);
    const QString path = pathInside(folder, file);
    QFile f(path);
    // Truncate replaces an earlier file of the same name, unlike saveToPhotoAlbum, and a short
    // write counts as a failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        throw MediaTransferError(("cannot write " + path).toStdString());
    }
    return path;
}

QCoro::Task<std::optional<QString>> saveFileAsDialog(SaveFileDialog& dialog, QString suggestedName,
                                                     QString sourcePath) {
    const QString base = safeBaseName(suggestedName);
    // The first dot is used, so "a.tar.gz" offers "tar.gz"; a name without a dot offers an empty
    // extension.
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? base.mid(dot + 1) : QString();
    auto ask = dialog.choose(QStringLiteral("保存到"), base, ext);
    const std::optional<QString> chosen = co_await std::move(ask);
    // A dismissed dialog is a normal outcome and returns before any file is touched.
    if (!chosen || chosen->isEmpty()) {
        co_return std::nullopt;
    }
    // QFile::copy fails on an existing target, so the file being replaced has to go first.
    QFile::remove(*chosen);
    if (!QFile::copy(sourcePath, *chosen)) {
        throw MediaTransferError(("cannot write " + *chosen).toStdString());
    }
    co_return chosen;
}

bool isHttpMediaSource(const QString& source) {
    const QUrl u(source, QUrl::StrictMode);
    return isHttpUri(u);
}

bool isAcceptableLocalMediaSource(const QString& source, bool ownUnconfirmedMessage, const QStringList& ownFolders) {
    // Local sources are considered only for the user's own unconfirmed message; each later doubt
    // also ends in refusal.
    if (!ownUnconfirmedMessage || source.isEmpty() || isHttpMediaSource(source)) {
        return false;
    }
    QString path = source;
    if (source.startsWith(QLatin1String("file:"))) {
        const QUrl u(source);
        if (!u.isLocalFile()) {
            return false;
        }
        path = u.toLocalFile();
    }
    // One-letter schemes pass because a drive path such as "C:/x.png" parses with the scheme "c".
    if (QUrl(path).scheme().size() > 1) {  // another scheme (content:, data:, ...)
        return false;
    }
    const QFileInfo info(path);
    if (!info.isAbsolute()) {
        return false;
    }
    // Symbolic links and ".." are resolved before the folder test.
    const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    for (const QString& folder : ownFolders) {
        const QFileInfo f(folder);
        // The folder is resolved in the same way as the file, so a linked folder still matches the
        // files inside it.
        const QString root = f.exists() ? f.canonicalFilePath() : QDir::cleanPath(f.absoluteFilePath());
        // The added slash keeps "/data/app" from matching "/data/app2/x.png", and the folder
        // itself is not accepted as a file.
        if (!root.isEmpty() && real.startsWith(root + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

}  // namespace qv
