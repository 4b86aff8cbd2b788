#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "features/calls/call_media_room.h"
#include "features/calls/call_service.h"

// The call service and its media room are Gui-free (tested without a
// window); these declarations make them QML types of this module.
namespace qv::ui {

struct CallServiceForeign {
    Q_GADGET
    QML_FOREIGN(qv::calls::CallService)
    QML_NAMED_ELEMENT(CallService)
    QML_UNCREATABLE("the process's one call service")
};

struct CallMediaRoomForeign {
    Q_GADGET
    QML_FOREIGN(qv::calls::CallMediaRoom)
    QML_NAMED_ELEMENT(CallMediaRoom)
    QML_UNCREATABLE("owned by the call service")
};

}  // namespace qv::ui
