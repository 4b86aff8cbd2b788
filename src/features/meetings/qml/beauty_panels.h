#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "features/meetings/beauty_panel_state.h"

namespace qv::ui {
class PageServices;
}

namespace qv::meetings {

// Makes a beauty panel's state for QML, owned by the panel item, reading
// the stored values at once. One per engine: the values go to the room in
// front that the engine's beauty target names (none: they are shown and
// stored, no filter is touched).
class BeautyPanels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible: QML makes the singleton through create().
    explicit BeautyPanels(ui::PageServices* services, QObject* parent = nullptr);
    static BeautyPanels* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE qv::meetings::BeautyPanelState* stateFor(QObject* panel) const;

private:
    QPointer<ui::PageServices> services_;
};

struct BeautyPanelStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::BeautyPanelState)
    QML_NAMED_ELEMENT(BeautyPanelState)
    QML_UNCREATABLE("made by BeautyPanels")
};

}  // namespace qv::meetings
