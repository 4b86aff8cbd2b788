#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv {
class MediaTransferService;
class TransferCancelHandle;
}  // namespace qv

namespace qv::ui {

class FileShell;
class MediaBackends;
class PageServices;

// The page of one file of a message: download into the documents folder
// with progress and cancel, then preview (PDF) or open it. A file received
// from someone else is reached over http(s) only: any other url (a local
// path, file:, another scheme) disables every action, so a message never
// gets a local file opened. Executable and script types are never opened
// directly; "open" shows their folder instead. Nothing here sets an exec
// bit: the copy keeps the mode new files get.
class FileDetailPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY fileChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fileChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY fileChanged)
    // Where the copy is kept apart from same-named files of other messages.
    Q_PROPERTY(QString messageKey READ messageKey WRITE setMessageKey NOTIFY fileChanged)
    // Set only by screens that list the user's own downloaded files.
    Q_PROPERTY(bool ownLocalFile READ ownLocalFile WRITE setOwnLocalFile NOTIFY fileChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY fileChanged)
    Q_PROPERTY(QString extensionLabel READ extensionLabel NOTIFY fileChanged)
    Q_PROPERTY(bool isPdf READ isPdf NOTIFY fileChanged)
    Q_PROPERTY(bool available READ available NOTIFY fileChanged)
    Q_PROPERTY(bool opensFolder READ opensFolder NOTIFY fileChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
    Q_PROPERTY(QString localPath READ localPath NOTIFY stateChanged)

public:
    // Made in QML: the file shell and media backends of its engine; made
    // elsewhere: the ones it is handed (none: a transfer service of the
    // platform's folders, the shell's file opening, the window's toast).
    explicit FileDetailPageState(QObject* parent = nullptr);
    explicit FileDetailPageState(PageServices* services, QObject* parent = nullptr);
    ~FileDetailPageState() override;

    QString url() const { return url_; }
    void setUrl(const QString& url);
    QString name() const { return name_; }
    void setName(const QString& name);
    double size() const { return size_; }
    void setSize(double size);
    QString messageKey() const { return messageKey_; }
    void setMessageKey(const QString& key);
    bool ownLocalFile() const { return ownLocalFile_; }
    void setOwnLocalFile(bool own);

    static QString fileSizeText(qint64 bytes);
    static QString extensionLabelOf(const QString& name);
    QString sizeText() const { return fileSizeText(static_cast<qint64>(size_)); }
    QString extensionLabel() const { return extensionLabelOf(name_); }
    bool isPdf() const { return name_.toLower().endsWith(QLatin1String(".pdf")); }
    // Whether the file can be downloaded or opened at all.
    bool available() const;
    bool opensFolder() const;
    bool downloading() const { return downloading_; }
    double progress() const { return progress_; }
    QString progressText() const;
    QString localPath() const { return localPath_; }
    // The copy's path for this file; empty when the name is refused.
    QString targetPath() const;

    Q_INVOKABLE void checkDownloaded();
    Q_INVOKABLE void download();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void openExternally();
    Q_INVOKABLE void showInFolder();
    Q_INVOKABLE void closed();

    QCoro::Task<void> runDownload();
    QCoro::Task<bool> runOpen();

Q_SIGNALS:
    void fileChanged();
    void stateChanged();

private:
    void setLocalPath(const QString& path);
    std::shared_ptr<MediaBackends> backends() const;
    std::shared_ptr<FileShell> shell() const;

    QPointer<PageServices> services_;
    QString url_;
    QString name_;
    double size_ = 0;
    QString messageKey_;
    bool ownLocalFile_ = false;
    bool downloading_ = false;
    double progress_ = 0;
    QString localPath_;
    std::shared_ptr<TransferCancelHandle> cancel_;
    bool shown_ = true;
    LifeGuard guard_;
};

}  // namespace qv::ui
