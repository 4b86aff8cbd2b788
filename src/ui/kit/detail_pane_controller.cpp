#include "ui/kit/detail_pane_controller.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <utility>

namespace qv::ui {
namespace {
QPointer<DetailPaneController> currentController;

// A page item an opener made for the pane; not a component, a map, nor an
// item that somebody else owns.
QQuickItem* handedOverItem(const QVariant& page) {
    auto* item = qobject_cast<QQuickItem*>(page.value<QObject*>());
    return item && QQmlEngine::objectOwnership(item) == QQmlEngine::JavaScriptOwnership ? item : nullptr;
}
}  // namespace

DetailPaneController::DetailPaneController(QObject* parent) : QObject(parent) {}

DetailPaneController::~DetailPaneController() {
    if (currentController == this) {
        currentController = nullptr;
    }
}

void DetailPaneController::push(const QVariant& page) {
    pages_.append(page);
    Q_EMIT operation(Pushed, page);
    Q_EMIT changed();
}

void DetailPaneController::replaceAll(const QVariant& page) {
    const QVariantList removed = std::exchange(pages_, {page});
    Q_EMIT operation(ReplacedAll, page);
    Q_EMIT changed();
    release(removed);
}

void DetailPaneController::pop() {
    if (pages_.isEmpty()) {
        return;
    }
    const QVariant removed = pages_.takeLast();
    Q_EMIT operation(Popped, QVariant());
    Q_EMIT changed();
    release({removed});
}

void DetailPaneController::clear() {
    const QVariantList removed = std::exchange(pages_, {});
    Q_EMIT operation(Cleared, QVariant());
    Q_EMIT changed();
    release(removed);
}

void DetailPaneController::release(const QVariantList& removed) const {
    for (const QVariant& page : removed) {
        // Later, once the view has taken it off its stack: a page that
        // lived on out of sight kept its popups over the whole window until
        // the garbage collector came by.
        if (QQuickItem* item = handedOverItem(page); item && !pages_.contains(page)) {
            item->deleteLater();
        }
    }
}

DetailPaneController* DetailPaneController::current() { return currentController.data(); }

void DetailPaneController::setCurrent(DetailPaneController* controller) { currentController = controller; }

}  // namespace qv::ui
