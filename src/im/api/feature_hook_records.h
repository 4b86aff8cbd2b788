#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/message_content_type.h"
#include "data/db/conversation_dao.h"
#include "im/api/hook_records.h"

namespace qv {

// The one record left of the features': a process-wide slot that wireSdk
// replaces whole; current() answers it with every member present, a member
// left empty answering an empty list.

// Every local conversation as {id, type, name}, for the group invite
// service's picker.
struct ConversationBriefsHook {
    std::function<QCoro::Task<QList<ConversationBrief>>()> load;

    static std::optional<ConversationBriefsHook>& slot();
    static ConversationBriefsHook current();
};

// Empties the slots of this header (tests).
void clearFeatureHookRecordsForTests();

}  // namespace qv
