#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/settings/me_tab_state.h"

// The Me tab's state is Gui-free (tested without a window); this
// declaration makes it a QML type of this module, so that the tab names it
// as its state's type and qmllint checks what the tab reads.
namespace qv::settings_ui {

struct MeTabStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::MeTabState)
    QML_NAMED_ELEMENT(MeTabState)
    QML_UNCREATABLE("made by SettingsUi")
};

}  // namespace qv::settings_ui
