#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace qv::ui {

// The QR code of `text`, drawn square and sharp into the item; nothing is
// drawn while the text is empty or cannot be encoded. save() writes the
// bare code as a PNG into the downloads folder, saveQrImage() a picture of
// the card around it.
class GroupQrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupQrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY textChanged)

public:
    explicit GroupQrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    bool hasCode() const { return !code_.isNull(); }

    // "<prefix><milliseconds>.png" in the downloads folder; the full path,
    // or the empty text when nothing could be written.
    Q_INVOKABLE QString save(const QString& namePrefix) const;
    // The same for a picture of the whole card (a grab of the card item).
    Q_INVOKABLE static QString saveQrImage(const QImage& image, const QString& namePrefix);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString text_;
    QImage code_;
};

}  // namespace qv::ui
