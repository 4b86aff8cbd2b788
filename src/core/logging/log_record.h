#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3 };

// "DEBUG", "INFO", "WARN", "ERROR".
QString logLevelText(LogLevel level);
// Exactly "debug"/"DEBUG", "info"/"INFO", "warn"/"WARN", "error"/"ERROR".
std::optional<LogLevel> parseLogLevel(const QString& text);

// One structured entry; immutable once made. The fields are the caller's,
// unchanged: redaction happens only where a record leaves memory.
struct LogRecord {
    QDateTime time;  // local time of the moment the record was made
    QString level;
    QString category;
    QString event;
    std::optional<QVariantMap> fields;
};

// Every sink: a name and a synchronous write that never makes the logger
// wait (slow work goes to the background). A write may throw; the logger
// reports that on the debug console and goes on with the next sink.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual QString name() const = 0;
    virtual void write(const LogRecord& record) = 0;
};

}  // namespace qv
