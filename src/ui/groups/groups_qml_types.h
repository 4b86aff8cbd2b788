#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/groups/group_info_page_state.h"

// The group states are Gui-free (tested without a window); these
// declarations make them QML types of this module.
namespace qv::ui {

struct GroupInfoPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupInfoPageState)
    QML_NAMED_ELEMENT(GroupInfoPageState)
    QML_UNCREATABLE("made by the page's opener")
};

}  // namespace qv::ui
