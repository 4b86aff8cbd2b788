#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "core/base/serial_queue.h"

namespace qv {

// The first 5 non-blank lines of a stack trace joined by " <- ".
QString shortenStackTrace(const QString& stackTrace);

// The start-up log: one plain line per start-up stage ("stage", "ok",
// "skipped", "warn", "error", "fatal", "session") in the daily start-up file, each line
// copied into the console buffer. It needs neither the database nor the
// structured loggers. Until a file is set every line is dropped. Appends run
// in call order on the logger's own queue, also when callers do not wait.
// Lines are redacted like log fields before they are written.
class StartupLogger {
public:
    static StartupLogger& instance();

    StartupLogger();
    ~StartupLogger();
    StartupLogger(const StartupLogger&) = delete;
    StartupLogger& operator=(const StartupLogger&) = delete;

    void setFile(const QString& path) { file_ = path; }
    std::optional<QString> file() const { return file_; }

    QCoro::Task<void> stage(QString message);
    QCoro::Task<void> ok(QString message);
    // A stage that did not do its work (the service is not in this build).
    QCoro::Task<void> skipped(QString message, QString reason);
    // Detail: extra (when given) and the error detail.
    QCoro::Task<void> warn(QString message, QString error, QString stackTrace, QString extra = {});
    // Level "fatal" when fatal, else "error".
    QCoro::Task<void> error(QString message, QString error, QString stackTrace, bool fatal = false);
    // Completes when the line is on disk; fails with the append's error. An
    // empty detail is no detail.
    QCoro::Task<void> writeLine(QString detail, QString level, QString message);

    // Chains the framework-error and uncaught-error hooks: each error starts
    // an error line (without waiting) and is then passed on.
    void installErrorHooks();
    static constexpr auto kFrameworkErrorSource = "qt_framework_error";

    // "[2025-03-05T09:12:01.417] [startup][ok] message | detail"
    static QString formatLine(const QDateTime& now, const QString& level, const QString& message,
                              const QString& detail);
    // "error=" + error + " | " + the shortened stack trace.
    static QString errorDetail(const QString& error, const QString& stackTrace);

    // Blocks until queued appends have run (tests).
    void drain() { queue_.drain(); }

private:
    std::optional<QString> file_;
    SerialQueue queue_;
    LifeGuard guard_;
};

}  // namespace qv
