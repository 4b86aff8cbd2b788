#pragma once

#include <QString>
#include <QVariantMap>
#include <vector>

#include "core/logging/log_record.h"

namespace qv::db {

// Log records made on the database thread are kept here and written by the
// UI thread once the job is back: the loggers belong to the UI thread.
struct DeferredLog {
    LogLevel level;
    QString event;
    QVariantMap fields;
};
using DeferredLogs = std::vector<DeferredLog>;

// Writes the records under category IM_DB, in order.
void replayDbLogs(const DeferredLogs& logs);

}  // namespace qv::db
