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

// One structured entry; immutable once made.
struct LogRecord {
    QDateTime time;
    QString level;
    QString category;
    QString event;
    std::optional<QVariantMap> fields;
};

// Every sink: a name and a synchronous write that never makes the logger
// wait (slow work goes to the background) and never throws.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual QString name() const = 0;
    virtual void write(const LogRecord& record) = 0;
};

}  // namespace qv
