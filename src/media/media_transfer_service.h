#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "media/download_bounds.h"

namespace qv {

// Raised by a download that was cancelled through its handle.
class DownloadCancelledError : public std::runtime_error {
public:
    DownloadCancelledError() : std::runtime_error("download cancelled") {}
};

// A failed transfer; the text names the cause (never a query string).
class MediaTransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a page keeps to stop its running download.
class TransferCancelHandle {
public:
    void cancel() {
        *token_ = true;
        if (auto stop = std::exchange(stop_, {})) {
            stop();
        }
    }
    bool isCancelled() const { return *token_; }
    std::shared_ptr<bool> token() const { return token_; }
    // The running request's stop operation (set by the download).
    void setStop(std::function<void()> stop) { stop_ = std::move(stop); }

private:
    std::shared_ptr<bool> token_ = std::make_shared<bool>(false);
    std::function<void()> stop_;
};

// The platform's save-file dialog (title, suggested name, filter of one
// extension or empty for all files); null when cancelled.
class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    virtual QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName,
                                                       QString extensionFilter) = 0;
};

// The last path component of a name from message data ("/", "\" and ":"
// separate); never empty, "." or "..".
QString safeBaseName(const QString& name);
// A path for a name inside folder: the name's last component only, and the
// result checked to lie directly inside the folder (throws otherwise).
QString pathInside(const QString& folder, const QString& name);

// The client's folders that transfers read from and save into.
class ClientFolders {
public:
    virtual ~ClientFolders() = default;
    virtual QString documents() = 0;                 // the application documents folder
    virtual QString temporary() = 0;                 // the private temporary folder
    virtual std::optional<QString> downloads() = 0;  // the user's Downloads, when known
    virtual QString pictures() = 0;                  // the user's pictures: stands in for the photo album
};

// The platform's folders of this user (all under QUORVANE_HOME when it is
// set).
class PlatformClientFolders final : public ClientFolders {
public:
    QString documents() override;
    QString temporary() override;
    std::optional<QString> downloads() override;
    QString pictures() override;
};

// Downloads and saves of media for the screens. Downloads go over the
// storage candidates of a URL, without account headers, within the bounds
// of their kind; saves go to the user's folders.
class MediaTransferService : public QObject {
    Q_OBJECT
public:
    explicit MediaTransferService(std::shared_ptr<ClientFolders> folders, QObject* parent = nullptr);
    // Over the platform's folders.
    static std::unique_ptr<MediaTransferService> create();

    QString documentsFilePath(const QString& name) const;
    QString tempFilePath(const QString& name) const;

    using ProgressFn = std::function<void(double fraction)>;
    // Tries the candidates of url in order; a 404, time-out or connection
    // error on a candidate that is not the last moves on. The kind bounds
    // the body's size and the transfer's time (download_bounds.h); url must
    // pass the sender URL policy. Raises DownloadCancelledError or
    // MediaTransferError, and leaves no file behind on either.
    QCoro::Task<void> downloadFile(QString url, QString savePath, ProgressFn onProgress = {},
                                   std::shared_ptr<TransferCancelHandle> controller = {},
                                   MediaKind kind = MediaKind::file);
    // Copies a picture or video into the pictures folder; answers the copy.
    QString saveToPhotoAlbum(const QString& path, bool isVideo);
    // Writes picture bytes as "<name>.png" into Downloads (else the
    // temporary folder); answers the path.
    QString saveImageBytesToFile(const QByteArray& bytes, const QString& name);

    ClientFolders& folders() const { return *folders_; }

private:
    std::shared_ptr<ClientFolders> folders_;
};

// Lets the user pick where a copy of sourcePath goes; null when cancelled.
QCoro::Task<std::optional<QString>> saveFileAsDialog(SaveFileDialog& dialog, QString suggestedName, QString sourcePath);

// Whether a media source may be read as a local file: http(s) sources
// always go through a download; a local path only for this device's own
// unconfirmed messages and only inside the client's own folders (content
// received from others names no local file).
bool isAcceptableLocalMediaSource(const QString& source, bool ownUnconfirmedMessage, const QStringList& ownFolders);
bool isHttpMediaSource(const QString& source);

}  // namespace qv
