#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

namespace qv {

// A text drawn as a QR code filling the item: square finder patterns in one
// colour, square data modules in another, on white with a quiet border of
// two modules. Nothing is drawn while the text is empty or too long.
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QColor finderColor READ finderColor WRITE setFinderColor NOTIFY changed)
    Q_PROPERTY(QColor moduleColor READ moduleColor WRITE setModuleColor NOTIFY changed)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)

public:
    explicit QrCodeView(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor finderColor() const { return finderColor_; }
    void setFinderColor(const QColor& color);
    QColor moduleColor() const { return moduleColor_; }
    void setModuleColor(const QColor& color);
    bool hasCode() const { return width_ > 0; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QString text_;
    QColor finderColor_ = QColor(0x1C, 0x1E, 0x2B);
    QColor moduleColor_ = QColor(0x1A, 0x6D, 0xFF);
    QByteArray modules_;  // one byte per module, 1 for dark
    int width_ = 0;
};

}  // namespace qv
