/*
 * Supplies the two steps of logging a record: stamping it with the current time and passing it to
 * the sinks in turn. Neither keeps state here.
 */
#include "core/logging/log_delivery.h"

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/clock_sync.h"

namespace qv::detail {

LogRecord makeLogRecord(const QString& level, const QString& category, const QString& event,
                        const QVariantMap& fields) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    ClockSync::instance();
    // An empty map is stored as no fields at all, so readers of the record need not tell the two
    // apart.
    return LogRecord{now, level, category, event, fields.isEmpty() ? std::nullopt : std::optional<QVariantMap>(fields)};
}

void deliverToSinks(const std::vector<std::shared_ptr<LogSink>>& sinks, const LogRecord& record,
                    const QString& sinkFailurePrefix) {
    // The try stands inside the loop, which is what confines a failure to its own sink. The
    // pointers must not be null.
    for (const auto& sink : sinks) {
        try {
            sink->write(record);
        } catch (...) {
            debugConsolePrint(sinkFailurePrefix + sink->name() + QStringLiteral(" failed: ") +
                              describeException(std::current_exception()));
        }
    }
}

}  // namespace qv::detail
