#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <functional>

#include "features/meetings/beauty_panel_state.h"

namespace qv::meetings {

// Makes a beauty panel's state for QML, owned by the panel item, reading
// the stored values at once. The values go to the applier the room in
// front installs (none: they are shown and stored, no filter is touched).
class BeautyPanels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    using ApplierSource = std::function<BeautyApplier*()>;

    static void setApplierSource(ApplierSource source);
    Q_INVOKABLE qv::meetings::BeautyPanelState* stateFor(QObject* panel) const;
};

struct BeautyPanelStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::BeautyPanelState)
    QML_NAMED_ELEMENT(BeautyPanelState)
    QML_UNCREATABLE("made by BeautyPanels")
};

}  // namespace qv::meetings
