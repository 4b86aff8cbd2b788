#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "im/chat/chat_message_controller.h"
#include "im/chat/chat_message_list_model.h"

// The chat's controller and its list model are Gui-free (tested without a
// window); these declarations make them QML types of this module.
namespace qv::ui {

struct ChatMessageControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChatMessageController)
    QML_NAMED_ELEMENT(ChatMessageController)
    QML_UNCREATABLE("made by the chat page state")
};

struct ChatMessageListModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChatMessageListModel)
    QML_NAMED_ELEMENT(ChatMessageListModel)
    QML_UNCREATABLE("made by the chat page state")
};

}  // namespace qv::ui
