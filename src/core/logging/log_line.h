#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include "core/logging/log_record.h"

namespace qv {

// "2025-03-05T08:15:30.123Z": the time in UTC with milliseconds.
QString formatUtcTimestamp(const QDateTime& time);
// "2025-03-05T09:12:01.417": local time with milliseconds, no zone suffix.
QString formatLocalTimestamp(const QDateTime& time);

// A value as JSON, or std::invalid_argument for a value JSON cannot hold
// (a date-time, bytes, a non-finite number, an object of another type).
QJsonValue toStrictJson(const QVariant& value);

// One line of a daily log file, without the ending "\n":
// time [LEVEL] [CATEGORY] event {"redacted":"fields"}
// The fields part is left out when there are none, when they are empty and
// when they cannot be encoded.
QString formatLogFileLine(const LogRecord& record);

}  // namespace qv
