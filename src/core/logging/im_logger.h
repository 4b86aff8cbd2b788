#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/life_guard.h"
#include "core/logging/breadcrumb.h"
#include "core/logging/log_record.h"
#include "core/logging/sdk_logger.h"

namespace qv {

class BreadcrumbSink;
class LogRingBuffer;
class LogFileWriter;

// The environment facts that open a session in the logs: the device
// description once the boot wire-up has attached it.
class SessionHeaderSource {
public:
    virtual ~SessionHeaderSource() = default;
    virtual QCoro::Task<QVariantMap> header() = 0;
};

// No facts: the header then carries only the caller's fields (loggers the
// boot wire-up has not reached, tests that do not need it).
class NoSessionHeaderSource final : public SessionHeaderSource {
public:
    QCoro::Task<QVariantMap> header() override { co_return QVariantMap{}; }
};

// The structured logger of the messaging core: records of a level, a
// category (IM_WS, IM_DB, ...), a short event text and optional fields.
// Records below the level are dropped before anything is made; the others go
// to the sinks in order (memory ring, breadcrumbs, daily files). The level is
// warn; a remote log request raises it to info for 24 hours. A logger never
// throws to its caller: failures are printed on the debug console.
class ImLogger {
public:
    static constexpr qint64 kRaiseDurationMs = 24LL * 60 * 60 * 1000;

    // The process's logger, with the ring, breadcrumb and file sinks.
    static ImLogger& instance();

    // A logger without sinks (tests add their own).
    ImLogger();
    // A logger with the three standard sinks over the given parts.
    struct Parts {
        LogRingBuffer* ring = nullptr;
        std::shared_ptr<BreadcrumbTarget> breadcrumbs = std::make_shared<NoBreadcrumbTarget>();
        LogFileWriter* file = nullptr;
    };
    explicit ImLogger(Parts parts);
    ~ImLogger();
    ImLogger(const ImLogger&) = delete;
    ImLogger& operator=(const ImLogger&) = delete;

    void debug(const QString& category, const QString& event, const QVariantMap& fields = {}) {
        if (passes(LogLevel::debug)) log(LogLevel::debug, category, event, fields);
    }
    void info(const QString& category, const QString& event, const QVariantMap& fields = {}) {
        if (passes(LogLevel::info)) log(LogLevel::info, category, event, fields);
    }
    void warn(const QString& category, const QString& event, const QVariantMap& fields = {}) {
        if (passes(LogLevel::warn)) log(LogLevel::warn, category, event, fields);
    }
    void error(const QString& category, const QString& event, const QVariantMap& fields = {}) {
        if (passes(LogLevel::error)) log(LogLevel::error, category, event, fields);
    }

    // Calls with two plain literals ("IM_WS", "connect"): the texts are made
    // only when the record passes the level, so a filtered call allocates
    // nothing.
    template <size_t N, size_t M>
    void debug(const char (&category)[N], const char (&event)[M], const QVariantMap& fields = {}) {
        if (passes(LogLevel::debug)) log(LogLevel::debug, fromLiteral(category), fromLiteral(event), fields);
    }
    template <size_t N, size_t M>
    void info(const char (&category)[N], const char (&event)[M], const QVariantMap& fields = {}) {
        if (passes(LogLevel::info)) log(LogLevel::info, fromLiteral(category), fromLiteral(event), fields);
    }
    template <size_t N, size_t M>
    void warn(const char (&category)[N], const char (&event)[M], const QVariantMap& fields = {}) {
        if (passes(LogLevel::warn)) log(LogLevel::warn, fromLiteral(category), fromLiteral(event), fields);
    }
    template <size_t N, size_t M>
    void error(const char (&category)[N], const char (&event)[M], const QVariantMap& fields = {}) {
        if (passes(LogLevel::error)) log(LogLevel::error, fromLiteral(category), fromLiteral(event), fields);
    }

    // Always delivered, as an INFO record, whatever the level.
    void event(const QString& category, const QString& event, const QVariantMap& fields = {});

    // The environment facts that open a session in the logs ("IM_ENV",
    // "session header"), with fields laid over the source's map; always
    // delivered.
    QCoro::Task<void> logSessionHeader(QVariantMap fields);

    // Each called once by the boot wiring (the process entry the reporter's
    // breadcrumbs, the loggers' wire-up the device description): the
    // process's logger is made on first use, before either exists. A logger
    // made without the standard sinks has no breadcrumb sink and ignores the
    // target.
    void attach(std::shared_ptr<BreadcrumbTarget> breadcrumbs);
    void attach(std::shared_ptr<SessionHeaderSource> header) { header_ = std::move(header); }

    // Raises the level to info for 24 hours and stores the raise.
    QCoro::Task<void> setLevel();
    // Re-applies a stored raise that has not expired; removes an expired one.
    QCoro::Task<void> restoreLevel();
    // (Re)arms the one-shot timer that returns the level to warn.
    void scheduleLevelRevert(qint64 durationMs);
    bool revertArmed() const { return revertTimer_.active(); }

    // {"level", "sinks", "ringBuffer", "fileSink", "clockSync"}
    QVariantMap status() const;

    LogLevel level() const { return level_; }
    void setLevelForTests(LogLevel level) { level_ = level; }

    // Replaces the sinks (tests; the boot wiring installs the real ones).
    void setSinks(std::vector<std::shared_ptr<LogSink>> sinks);

private:
    bool passes(LogLevel level) const { return static_cast<int>(level) >= static_cast<int>(level_); }
    static QString fromLiteral(const char* text) { return QString::fromUtf8(text); }
    void log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields);

    LogLevel level_ = LogLevel::warn;
    std::vector<std::shared_ptr<LogSink>> sinks_;
    std::shared_ptr<BreadcrumbSink> breadcrumbs_;
    std::shared_ptr<SessionHeaderSource> header_ = std::make_shared<NoSessionHeaderSource>();
    LogRingBuffer* ring_ = nullptr;
    LogFileWriter* file_ = nullptr;
    Timer revertTimer_;
    LifeGuard guard_;
};

// A plain tagged line ("[ChatList] ...") for the console buffer.
void consoleLog(const QString& line);

}  // namespace qv
