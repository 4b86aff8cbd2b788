#include "core/logging/im_logger.h"

#include "core/base/debug_console.h"

namespace qv {

QString logLevelText(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return QStringLiteral("DEBUG");
        case LogLevel::info: return QStringLiteral("INFO");
        case LogLevel::warn: return QStringLiteral("WARN");
        case LogLevel::error: return QStringLiteral("ERROR");
    }
    return QStringLiteral("INFO");
}

std::optional<LogLevel> parseLogLevel(const QString& text) {
    if (text == u"debug" || text == u"DEBUG") return LogLevel::debug;
    if (text == u"info" || text == u"INFO") return LogLevel::info;
    if (text == u"warn" || text == u"WARN") return LogLevel::warn;
    if (text == u"error" || text == u"ERROR") return LogLevel::error;
    return std::nullopt;
}

namespace {

void deliver(const std::vector<std::shared_ptr<LogSink>>& sinks, LogLevel level, const QString& category,
             const QString& event, const QVariantMap& fields) {
    LogRecord record{QDateTime::currentDateTime(), logLevelText(level), category, event,
                     fields.isEmpty() ? std::nullopt : std::optional<QVariantMap>(fields)};
    for (const auto& sink : sinks) {
        try {
            sink->write(record);
        } catch (const std::exception& e) {
            debugConsolePrint(QStringLiteral("[ImLogger] sink ") + sink->name() + QStringLiteral(" failed: ") +
                              QString::fromUtf8(e.what()));
        } catch (...) {
            debugConsolePrint(QStringLiteral("[ImLogger] sink ") + sink->name() + QStringLiteral(" failed"));
        }
    }
}

}  // namespace

ImLogger& ImLogger::instance() {
    static ImLogger* logger = new ImLogger();  // lives for the process
    return *logger;
}

ImLogger::ImLogger() = default;
ImLogger::~ImLogger() = default;

void ImLogger::debug(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::debug, c, e, f, false); }
void ImLogger::info(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::info, c, e, f, false); }
void ImLogger::warn(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::warn, c, e, f, false); }
void ImLogger::error(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::error, c, e, f, false); }
void ImLogger::event(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::info, c, e, f, true); }

void ImLogger::setSinks(std::vector<std::shared_ptr<LogSink>> sinks) { sinks_ = std::move(sinks); }

void ImLogger::log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields,
                   bool force) {
    if (!force && static_cast<int>(level) < static_cast<int>(level_)) {
        return;
    }
    deliver(sinks_, level, category, event, fields);
}

SdkLogger& SdkLogger::instance() {
    static SdkLogger* logger = new SdkLogger();
    return *logger;
}

SdkLogger::SdkLogger() = default;
SdkLogger::~SdkLogger() = default;

void SdkLogger::debug(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::debug, c, e, f); }
void SdkLogger::info(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::info, c, e, f); }
void SdkLogger::warn(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::warn, c, e, f); }
void SdkLogger::error(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::error, c, e, f); }

void SdkLogger::setSinks(std::vector<std::shared_ptr<LogSink>> sinks) { sinks_ = std::move(sinks); }

void SdkLogger::log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields) {
    if (static_cast<int>(level) < static_cast<int>(level_)) {
        return;
    }
    deliver(sinks_, level, category, event, fields);
}

void consoleLog(const QString& line) { debugConsolePrint(line); }

}  // namespace qv
