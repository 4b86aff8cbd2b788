#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

#include "core/logging/breadcrumb.h"
#include "core/logging/log_record.h"

namespace qv {

class BreadcrumbSink;
class LogBuffer;
class LogFileWriter;

// The structured logger of the application services (the server-node
// service, the voice player): the same records as ImLogger, its own sinks
// (LogBuffer, breadcrumbs, FileLogService). Its level is info and never
// changes. Never throws to its caller.
class SdkLogger {
public:
    static SdkLogger& instance();

    // A logger without sinks (tests add their own).
    SdkLogger();
    struct Parts {
        LogBuffer* buffer = nullptr;
        std::shared_ptr<BreadcrumbTarget> breadcrumbs = std::make_shared<NoBreadcrumbTarget>();
        LogFileWriter* file = nullptr;
    };
    explicit SdkLogger(Parts parts);
    ~SdkLogger();
    SdkLogger(const SdkLogger&) = delete;
    SdkLogger& operator=(const SdkLogger&) = delete;

    void debug(const QString& category, const QString& event, const QVariantMap& fields = {});
    void info(const QString& category, const QString& event, const QVariantMap& fields = {});
    void warn(const QString& category, const QString& event, const QVariantMap& fields = {});
    void error(const QString& category, const QString& event, const QVariantMap& fields = {});

    // Called once by the process entry, as ImLogger's; a logger made without
    // the standard sinks ignores it.
    void attach(std::shared_ptr<BreadcrumbTarget> breadcrumbs);

    LogLevel level() const { return level_; }
    void setSinks(std::vector<std::shared_ptr<LogSink>> sinks);

private:
    void log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields);

    LogLevel level_ = LogLevel::info;
    std::vector<std::shared_ptr<LogSink>> sinks_;
    std::shared_ptr<BreadcrumbSink> breadcrumbs_;
};

// What a service holds instead of the logger: bound to the singletons.
struct SdkLogHandle {
    std::function<void(const QString& category, const QString& event, const QVariantMap& fields)> debug;
    std::function<void(const QString& category, const QString& event, const QVariantMap& fields)> warn;
    std::function<QList<LogRecord>()> snapshot;

    static SdkLogHandle create();
};

}  // namespace qv
