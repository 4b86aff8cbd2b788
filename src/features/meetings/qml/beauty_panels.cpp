#include "features/meetings/qml/beauty_panels.h"

#include <QQmlEngine>

#include "core/base/spawn.h"

namespace qv::meetings {

namespace {
BeautyPanels::ApplierSource& beautyPanelsApplierSource() {
    static BeautyPanels::ApplierSource source;
    return source;
}
}  // namespace

void BeautyPanels::setApplierSource(ApplierSource source) { beautyPanelsApplierSource() = std::move(source); }

BeautyPanelState* BeautyPanels::stateFor(QObject* panel) const {
    BeautyApplier* applier = beautyPanelsApplierSource() ? beautyPanelsApplierSource()() : nullptr;
    auto* state = new BeautyPanelState(applier, BeautyPanelState::Store::preferences(), panel);
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    spawn(state->loadSettings());
    return state;
}

}  // namespace qv::meetings
