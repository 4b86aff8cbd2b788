/*
 * Keeps a stack of pages whose last entry is the top. Each change updates the list first, then
 * emits operation, which says what happened and with which page, and after that changed. One
 * controller can be registered process-wide through a weak pointer.
 */
#include "ui/shell/detail_pane_controller.h"

namespace qv::ui {
namespace {
QPointer<DetailPaneController> currentController;
}

DetailPaneController::DetailPaneController(QObject* parent) : QObject(parent) {}

DetailPaneController::~DetailPaneController() {
    // A newer controller may have registered since; its entry must stay.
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
    pages_.clear();
    pages_.append(page);
    Q_EMIT operation(ReplacedAll, page);
    Q_EMIT changed();
}

void DetailPaneController::pop() {
    // An empty stack emits nothing here, unlike in clear().
    if (pages_.isEmpty()) {
        return;
    }
    pages_.removeLast();
    Q_EMIT operation(Popped, QVariant());
    Q_EMIT changed();
}

void DetailPaneController::clear() {
    pages_.clear();
    Q_EMIT operation(Cleared, QVariant());
    Q_EMIT changed();
}

DetailPaneController* DetailPaneController::current() {
    return currentController.data();
}

void DetailPaneController::setCurrent(DetailPaneController* controller) {
    currentController = controller;
}

}  // namespace qv::ui
