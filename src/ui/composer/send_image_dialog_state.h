#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The confirmation of one dropped or pasted picture: the file it would
// send, replaced by the picture editor's copy once something was drawn,
// and whether the editor is open (a second request while it is, as from a
// quick double click, opens nothing).
class SendImageDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pictureFile READ currentFile WRITE setPictureFile NOTIFY changed)
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)

public:
    using QObject::QObject;

    QString currentFile() const { return currentFile_; }
    // The picture the dialog opened with; later sets are ignored.
    void setPictureFile(const QString& path);
    bool editing() const { return editing_; }

    // Whether the editor is to open now (editing becomes true).
    Q_INVOKABLE bool beginEdit();
    // The editor's answer: a non-empty path becomes the file to send.
    Q_INVOKABLE void editFinished(const QString& path);

Q_SIGNALS:
    void changed();

private:
    QString currentFile_;
    bool editing_ = false;
};

}  // namespace qv::ui
