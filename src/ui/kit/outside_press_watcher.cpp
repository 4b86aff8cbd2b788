#include "ui/kit/outside_press_watcher.h"

#include <QMouseEvent>
#include <QQuickWindow>

namespace qv::ui {

OutsidePressWatcher::OutsidePressWatcher(QQuickItem* parent) : QQuickItem(parent) {}

void OutsidePressWatcher::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    Q_EMIT activeChanged();
}

QVariantList OutsidePressWatcher::inside() const {
    QVariantList out;
    for (const auto& item : inside_) {
        if (item) out.append(QVariant::fromValue(item.data()));
    }
    return out;
}

void OutsidePressWatcher::setInside(const QVariantList& items) {
    inside_.clear();
    for (const QVariant& value : items) {
        if (auto* item = qobject_cast<QQuickItem*>(value.value<QObject*>())) inside_.append(item);
    }
    Q_EMIT insideChanged();
}

bool OutsidePressWatcher::isInside(QPointF scenePoint) const {
    for (const auto& item : inside_) {
        if (item && item->isVisible() && item->contains(item->mapFromScene(scenePoint))) return true;
    }
    return false;
}

void OutsidePressWatcher::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) watch(value.window);
    QQuickItem::itemChange(change, value);
}

void OutsidePressWatcher::watch(QQuickWindow* window) {
    if (watched_ == window) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = window;
    if (watched_) watched_->installEventFilter(this);
}

bool OutsidePressWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (active_ && watched == watched_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)) {
        auto* pointer = static_cast<QPointerEvent*>(event);
        if (pointer->pointCount() > 0 && !isInside(pointer->point(0).scenePosition())) Q_EMIT pressedOutside();
    }
    return false;  // the press goes on as if nobody had looked
}

}  // namespace qv::ui
