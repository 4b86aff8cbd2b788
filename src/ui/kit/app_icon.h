#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>

namespace qv::ui {

// One of the program's line icons, named as the icon set (IconSet) lists
// it and drawn from its SVG file in one colour; "filled" takes the selected
// form of an icon where the set has one. Its size is size x size unless
// laid out otherwise. A name the set lacks draws nothing (and is logged).
//
// The icon is drawn once into a picture for its size, colour and pixel
// ratio, and shown from the scene graph's shared texture, like any small
// Image: icons then batch with the other pictures of a view instead of
// each being a texture and a draw of its own.
class AppIcon : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)

public:
    explicit AppIcon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool filled() const { return filled_; }
    void setFilled(bool filled);
    qreal size() const { return size_; }
    void setSize(qreal size);

    // The picture the icon shows now: side x side logical pixels at the
    // window's pixel ratio; null when it draws nothing.
    QImage picture() const;

    // The icon's SVG file in the resources, empty when the set lacks it.
    static QString resourceOf(const QString& name, bool filled);

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void filledChanged();
    void sizeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // The picture is made again before the next frame.
    void redraw();

    QImage picture_;
    bool pictureChanged_ = false;
    QString name_;
    QColor color_ = Qt::black;
    bool filled_ = false;
    qreal size_ = 24;
};

}  // namespace qv::ui
