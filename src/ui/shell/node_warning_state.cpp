/*
 * Reduces a node service's status to one flag for QML, true while the status is unavailable. The
 * service is handed in or, failing that, taken from the process once the component is complete,
 * and the flag signals only real changes.
 */
#include "ui/shell/node_warning_state.h"

#include "core/net/node_service.h"

namespace qv::ui {

NodeWarningState::NodeWarningState(QObject* parent) : QObject(parent) {}

void NodeWarningState::componentComplete() {
    // A service set before completion is kept.
    if (!service_) {
        setService(&NodeService::instance());
    }
}

void NodeWarningState::setService(NodeService* service) {
    // Without this the previous service would go on changing the flag.
    if (service_) {
        disconnect(service_, nullptr, this, nullptr);
    }
    service_ = service;
    if (service_) {
        connect(service_, &NodeService::statusChanged, this,
                [this](NodeService::Status status) { show(status == NodeService::Status::unavailable); });
    }
    // The signal reports only later changes, so the present status is read once here; no service
    // means not shown.
    show(service_ && service_->status() == NodeService::Status::unavailable);
}

void NodeWarningState::show(bool shown) {
    if (shown != shown_) {
        shown_ = shown;
        Q_EMIT shownChanged();
    }
}

}  // namespace qv::ui
