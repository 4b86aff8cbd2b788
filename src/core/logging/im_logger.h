#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "core/logging/log_record.h"

namespace qv {

// The structured logger of the messaging core: records of a level, a
// category (IM_WS, IM_DB, ...), a short event text and optional fields.
// Records below the level are dropped; the others go to the sinks in order.
// A logger never throws to its caller.
class ImLogger {
public:
    static ImLogger& instance();

    ImLogger();
    ~ImLogger();
    ImLogger(const ImLogger&) = delete;
    ImLogger& operator=(const ImLogger&) = delete;

    void debug(const QString& category, const QString& event, const QVariantMap& fields = {});
    void info(const QString& category, const QString& event, const QVariantMap& fields = {});
    void warn(const QString& category, const QString& event, const QVariantMap& fields = {});
    void error(const QString& category, const QString& event, const QVariantMap& fields = {});
    // Always delivered, as an INFO record, whatever the level.
    void event(const QString& category, const QString& event, const QVariantMap& fields = {});

    LogLevel level() const { return level_; }
    void setLevelForTests(LogLevel level) { level_ = level; }

    // Replaces the sinks (tests; the boot wiring installs the real ones).
    void setSinks(std::vector<std::shared_ptr<LogSink>> sinks);

private:
    void log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields,
             bool force);

    LogLevel level_ = LogLevel::warn;
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

// The structured logger of the application services; same record shape.
class SdkLogger {
public:
    static SdkLogger& instance();

    SdkLogger();
    ~SdkLogger();
    SdkLogger(const SdkLogger&) = delete;
    SdkLogger& operator=(const SdkLogger&) = delete;

    void debug(const QString& category, const QString& event, const QVariantMap& fields = {});
    void info(const QString& category, const QString& event, const QVariantMap& fields = {});
    void warn(const QString& category, const QString& event, const QVariantMap& fields = {});
    void error(const QString& category, const QString& event, const QVariantMap& fields = {});

    void setSinks(std::vector<std::shared_ptr<LogSink>> sinks);

private:
    void log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields);

    LogLevel level_ = LogLevel::debug;
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

// A plain tagged line ("[ChatList] ...") for the console buffer.
void consoleLog(const QString& line);

}  // namespace qv
