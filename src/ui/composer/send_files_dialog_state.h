#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include <qcoro/qcorotask.h>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The confirmation of files dropped or pasted into the chat: the listed
// files with their sizes, removal, more files from the picker, then the
// confirmed list (finished) or nothing (cancelled; also when the last row
// is removed). It decides nothing about how each file is sent.
//
// rows: {name, sizeText ("" until the size is known), icon}.
class SendFilesDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)

public:
    // More files from the system picker (empty when cancelled).
    using FilePicker = std::function<QCoro::Task<QStringList>()>;

    explicit SendFilesDialogState(QStringList files, FilePicker picker = {}, QObject* parent = nullptr);

    const QStringList& pendingFiles() const { return pending_; }
    QVariantList rows() const;
    QString countText() const { return QString::number(pending_.size()) + QStringLiteral(" 个文件"); }

    Q_INVOKABLE void removeFileAt(int index);
    Q_INVOKABLE void addFiles();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    // The row icon's name by the file name's ending.
    static QString iconFor(const QString& name);

Q_SIGNALS:
    void changed();
    void finished(const QStringList& files);
    void cancelled();

private:
    QCoro::Task<void> pickMore();
    void loadFileSizes(const QStringList& files);

    QStringList pending_;
    QHash<QString, qint64> sizes_;
    FilePicker picker_;
    bool closed_ = false;
};

}  // namespace qv::ui
