/*
 * Turns a category, an event and its fields into one record and hands it to a list of sinks. The
 * four level methods meet in log(), which filters by level, builds the record and delivers it; an
 * exception on the way becomes a debug console line. The sinks are set up by the constructor
 * taking Parts or replaced through setSinks(), and SdkLogHandle forwards to the shared instance.
 */
#include "core/logging/sdk_logger.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/breadcrumb_sink.h"
#include "core/logging/file_sink.h"
#include "core/logging/log_buffer.h"
#include "core/logging/log_delivery.h"

namespace qv {

SdkLogger& SdkLogger::instance() {
    // Allocated and never deleted, so code running during process exit can still log.
    static SdkLogger* logger = new SdkLogger(
        Parts{&LogBuffer::instance(), std::make_shared<NoBreadcrumbTarget>(), &FileLogService::instance()});
    return *logger;
}

SdkLogger::SdkLogger() = default;

SdkLogger::SdkLogger(Parts parts) {
    // The sink does not own the buffer, which must outlive it. With a null buffer the records are
    // dropped.
    struct BufferSink final : LogSink {
        explicit BufferSink(LogBuffer* b) : buffer(b) {}
        QString name() const override { return QStringLiteral("ring"); }
        void write(const LogRecord& record) override {
            if (buffer) {
                buffer->append(record);
            }
        }
        LogBuffer* buffer;
    };
    sinks_.push_back(std::make_shared<BufferSink>(parts.buffer));
    // Held both here and in sinks_, so that attach() can give the sink its target later.
    breadcrumbs_ = std::make_shared<BreadcrumbSink>(std::move(parts.breadcrumbs));
    sinks_.push_back(breadcrumbs_);
    if (parts.file) {
        sinks_.push_back(std::make_shared<FileLogSink>(*parts.file));
    }
}

SdkLogger::~SdkLogger() = default;

void SdkLogger::attach(std::shared_ptr<BreadcrumbTarget> breadcrumbs) {
    if (breadcrumbs_) {
        breadcrumbs_->attach(std::move(breadcrumbs));
    }
}

void SdkLogger::debug(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::debug, c, e, f); }
void SdkLogger::info(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::info, c, e, f); }
void SdkLogger::warn(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::warn, c, e, f); }
void SdkLogger::error(const QString& c, const QString& e, const QVariantMap& f) { log(LogLevel::error, c, e, f); }

void SdkLogger::setSinks(std::vector<std::shared_ptr<LogSink>> sinks) { sinks_ = std::move(sinks); }

void SdkLogger::log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields) {
    // Relies on the numeric order of LogLevel rising with severity. Returning here spares filtered
    // calls the cost of building a record.
    if (static_cast<int>(level) < static_cast<int>(level_)) {
        return;
    }
    // Made outside the try block because the handler below needs it too.
    const QString levelText = logLevelText(level);
    try {
        const LogRecord record = detail::makeLogRecord(levelText, category, event, fields);
        detail::deliverToSinks(sinks_, record, QStringLiteral("[SdkLogger] sink "));
    } catch (...) {
        debugConsolePrint(QStringLiteral("[SdkLogger] _log failed: ") + describeException(std::current_exception()) +
                          QStringLiteral(" | ") + levelText + QLatin1Char(' ') + category + QLatin1Char(' ') + event);
    }
}

SdkLogHandle SdkLogHandle::create() {
    SdkLogHandle handle;
    // Captures nothing and looks the logger up on each call, so a handle can be copied freely.
    handle.debug = [](const QString& c, const QString& e, const QVariantMap& f) {
        SdkLogger::instance().debug(c, e, f);
    };
    handle.warn = [](const QString& c, const QString& e, const QVariantMap& f) { SdkLogger::instance().warn(c, e, f); };
    handle.snapshot = [] { return LogBuffer::instance().snapshot(); };
    return handle;
}

}  // namespace qv
