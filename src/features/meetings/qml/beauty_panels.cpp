#include "features/meetings/qml/beauty_panels.h"

#include <QQmlEngine>

#include "core/base/spawn.h"
#include "ui/kit/page_services.h"

namespace qv::meetings {

BeautyPanels::BeautyPanels(ui::PageServices* services, QObject* parent) : QObject(parent), services_(services) {}

BeautyPanels* BeautyPanels::create(QQmlEngine* engine, QJSEngine*) {
    return new BeautyPanels(ui::PageServices::ofEngine(engine));
}

BeautyPanelState* BeautyPanels::stateFor(QObject* panel) const {
    BeautyApplier* applier = services_ && services_->beauty ? services_->beauty->applier() : nullptr;
    auto* state = new BeautyPanelState(applier, BeautyPanelState::Store::preferences(), panel);
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    spawn(state->loadSettings());
    return state;
}

}  // namespace qv::meetings
