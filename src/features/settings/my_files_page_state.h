#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv::settings {

// "刚刚", "5分钟前", "3小时前", "6天前", else "3月7日", against the app clock.
QString formatFileAge(const QDateTime& modified);
// The icon and tint of a file's extension group; the badge is the extension
// in upper case (empty without one).
struct FileKind {
    QString icon;
    QString tint;  // "#RRGGBB"
    QString badge;
};
FileKind fileKindOf(const QString& name);
// Whether handing the file to the system would run code: executables,
// installers and scripts. Those are opened only after the user confirmed.
bool isExecutableFile(const QString& name);

struct MyFileEntry {
    QString path;
    QString name;
    qint64 size = 0;
    QDateTime modified;
};

// "我的文件": the plain files of the documents folder (where files
// downloaded in chats are kept), without the client's own databases, logs
// and hidden files; sorted by time, name or size. The folder is read
// directly; nothing is indexed.
class MyFilesPageState : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY sortKeyChanged)
    Q_PROPERTY(QString sortText READ sortText NOTIFY sortKeyChanged)
    Q_PROPERTY(int count READ count NOTIFY filesChanged)

public:
    enum Role { PathRole = Qt::UserRole + 1, NameRole, SizeRole, AgeTextRole, IconRole, TintRole, BadgeRole };
    using FolderSource = std::function<QString()>;

    // The documents folder of the platform.
    explicit MyFilesPageState(QObject* parent = nullptr);
    // Tests: another folder.
    MyFilesPageState(FolderSource folder, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return loading_; }
    QString sortKey() const { return sortKey_; }
    QString sortText() const;
    int count() const { return int(files_.size()); }
    const std::vector<MyFileEntry>& files() const { return files_; }

    // Reads the folder again; a folder that cannot be read keeps the list.
    Q_INVOKABLE void loadFiles();
    // Re-sorts the shown list (the folder is not read again).
    Q_INVOKABLE void changeSort(const QString& key);
    void sortFiles(std::vector<MyFileEntry>& files) const;
    // Deletes the file of that path (one of the listed ones) and reads the
    // folder again; a failed deletion leaves the list as it is.
    Q_INVOKABLE void deleteFile(const QString& path);
    Q_INVOKABLE bool needsOpenConfirmation(const QString& name) const { return isExecutableFile(name); }

Q_SIGNALS:
    void loadingChanged();
    void sortKeyChanged();
    void filesChanged();

private:
    void setFiles(std::vector<MyFileEntry> files);
    bool listed(const QString& path) const;

    FolderSource folder_;
    std::vector<MyFileEntry> files_;
    bool loading_ = true;
    QString sortKey_ = QStringLiteral("date");
};

}  // namespace qv::settings
