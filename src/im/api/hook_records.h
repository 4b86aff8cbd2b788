#pragma once

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/message_content_type.h"
#include "data/db/outbox_dao.h"

namespace qv {

// Subscribes a listener to a broadcast stream for the life of ctx; answers
// the connection (invalid when there is no stream: nothing will arrive).
template <typename... Args>
using StreamSubscribe = std::function<QMetaObject::Connection(QObject* ctx, std::function<void(Args...)> listener)>;

// Empties every slot (tests).
void clearHookRecordsForTests();

}  // namespace qv
