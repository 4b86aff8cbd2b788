#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "core/logging/log_record.h"

namespace qv::detail {

// A record of now (local time, by Clock::instance()). Touches ClockSync, so
// that the stopwatch runs from the first logged record.
LogRecord makeLogRecord(const QString& level, const QString& category, const QString& event, const QVariantMap& fields);

// Hands the record to every sink in order. A sink that throws is named on
// the debug console as sinkFailurePrefix + name + " failed: " + error, and
// the next sink still runs.
void deliverToSinks(const std::vector<std::shared_ptr<LogSink>>& sinks, const LogRecord& record,
                    const QString& sinkFailurePrefix);

}  // namespace qv::detail
