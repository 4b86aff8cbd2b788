#pragma once

#include <QStringList>

#include "im/chat/chat_message.h"

namespace qv {

// The ids of a list of records, in its order: what the list tests compare.
inline QStringList idsOf(const ChatMessages& list) {
    QStringList out;
    for (const ChatMessage& m : list) out.append(m.id);
    return out;
}

}  // namespace qv
