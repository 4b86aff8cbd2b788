#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// Tells, while active, of every press in its window that lands outside the
// items it is given (a menu and the button that opens it): a menu closes on
// such a press while the press itself goes on to whatever lies under it.
// It watches the window's events instead of laying an item over the
// window, so nothing covers the menu's own entries and no press is taken.
class OutsidePressWatcher : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The items a press may land in without counting as outside (a list
    // of items; anything else in it is ignored). A QVariantList, since QML's
    // linter cannot type a list of item pointers.
    Q_PROPERTY(QVariantList inside READ inside WRITE setInside NOTIFY insideChanged)

public:
    explicit OutsidePressWatcher(QQuickItem* parent = nullptr);

    bool active() const { return active_; }
    void setActive(bool active);
    QVariantList inside() const;
    void setInside(const QVariantList& items);

    // Whether a point of the scene lies in one of the inside items (as
    // drawn: their transforms, a scale while growing included).
    bool isInside(QPointF scenePoint) const;

Q_SIGNALS:
    void activeChanged();
    void insideChanged();
    void pressedOutside();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watch(QQuickWindow* window);

    bool active_ = false;
    QList<QPointer<QQuickItem>> inside_;
    QPointer<QQuickWindow> watched_;
};

}  // namespace qv::ui
