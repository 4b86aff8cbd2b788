/*
 * Writes the progress of a start as single lines, to the console buffer and to the end of a file.
 * stage(), ok(), skipped(), warn() and error() only arrange their texts and pass them to
 * writeLine(), which redacts and formats them and queues the disk write. Whoever awaits the call
 * gets a disk failure as an exception. installErrorHooks() sends framework and uncaught errors
 * down the same path and then on to the handlers that were there before.
 */
#include "core/logging/startup_logger.h"

#include <QFile>
#include <QStringList>
#include <stdexcept>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/console_log_buffer.h"
#include "core/logging/error_hooks.h"
#include "core/logging/log_line.h"
#include "core/logging/log_redactor.h"
#include "core/logging/stack_trace.h"

namespace qv {

// Keeps the first five lines that are not blank, so a trace fits on one log line: "a", "", "b"
// becomes "a <- b".
QString shortenStackTrace(const QString& stackTrace) {
    QStringList kept;
    for (const QString& line : stackTrace.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        kept.append(line);
        if (kept.size() == 5) {
            break;
        }
    }
    return kept.join(QStringLiteral(" <- "));
}

StartupLogger& StartupLogger::instance() {
    static StartupLogger* logger = new StartupLogger();  // lives for the process
    return *logger;
}

StartupLogger::StartupLogger() : queue_(QStringLiteral("StartupLogQueue")) {}

StartupLogger::~StartupLogger() {
    guard_.reset();
    queue_.drain();
}

// Gives "[time] [startup][ok] message | detail"; with an empty detail the bar is left out as well.
QString StartupLogger::formatLine(const QDateTime& now, const QString& level, const QString& message,
                                  const QString& detail) {
    QString line = QLatin1Char('[') + formatLocalTimestamp(now) + QStringLiteral("] [startup][") + level +
                   QStringLiteral("] ") + message;
    if (!detail.isEmpty()) {
        line += QStringLiteral(" | ") + detail;
    }
    return line;
}

QString StartupLogger::errorDetail(const QString& error, const QString& stackTrace) {
    return QStringLiteral("error=") + error + QStringLiteral(" | ") + shortenStackTrace(stackTrace);
}

QCoro::Task<void> StartupLogger::stage(QString message) {
    co_await writeLine(QString(), QStringLiteral("stage"), std::move(message));
}

QCoro::Task<void> StartupLogger::ok(QString message) {
    co_await writeLine(QString(), QStringLiteral("ok"), std::move(message));
}

QCoro::Task<void> StartupLogger::skipped(QString message, QString reason) {
    co_await writeLine(std::move(reason), QStringLiteral("skipped"), std::move(message));
}

QCoro::Task<void> StartupLogger::warn(QString message, QString error, QString stackTrace, QString extra) {
    QString detail = errorDetail(error, stackTrace);
    if (!extra.isEmpty()) {
        // The extra text goes in front, so it reads before the error and the trace.
        detail = extra + QStringLiteral(" | ") + detail;
    }
    co_await writeLine(detail, QStringLiteral("warn"), std::move(message));
}

QCoro::Task<void> StartupLogger::error(QString message, QString error, QString stackTrace, bool fatal) {
    co_await writeLine(errorDetail(error, stackTrace), fatal ? QStringLiteral("fatal") : QStringLiteral("error"),
                       std::move(message));
}

QCoro::Task<void> StartupLogger::writeLine(QString detail, QString level, QString message) {
    // Without a file the line is dropped altogether and does not reach the console buffer either.
    if (!file_) {
        co_return;
    }
    // Error texts and traces can carry what a user typed or received; the
    // start-up log is collected from the device like the daily files.
    const QString line = formatLine(QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()), level,
                                    LogRedactor::redactString(message), LogRedactor::redactString(detail));
    // Comes before the disk write, so the line is in the console buffer even when the file cannot
    // be written.
    consoleLog(line);
    // The queued job works on these copies alone. It needs nothing from the logger, and a change
    // of file_ does not redirect a line already queued.
    const QString path = *file_;
    const QByteArray bytes = line.toUtf8() + '\n';
    // Enqueued before the first suspension, so lines keep the order of the
    // calls even when a caller does not wait. (Enqueued, not run: GCC 12
    // destroys a capturing lambda passed by value into a coroutine twice.)
    auto done = queue_.enqueue([path, bytes]() -> QString {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return QStringLiteral("cannot open ") + path + QStringLiteral(": ") + file.errorString();
        }
        // A short write counts as a failure. flush() hands Qt's buffer to the system, and the
        // fsync that follows where available asks for it to reach the disk, so the last lines
        // before a crash are kept.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        }
#if __has_include(<unistd.h>)
        ::fsync(file.handle());
#endif
        return {};
    });
    // The job reports failure as text, and the exception is raised here in the waiting coroutine.
    // Only locals are used from here on, so no check that the logger still exists is needed.
    const QString error = co_await done;  // QueueClosedError when the logger goes first
    if (!error.isEmpty()) {
        throw std::runtime_error(error.toStdString());
    }
}

// Both handlers capture this, so the logger must live as long as they are installed.
void StartupLogger::installErrorHooks() {
    // The earlier handler is known only once the new one has been installed, so the lambda holds a
    // shared cell that the assignment fills afterwards.
    auto previousFramework = std::make_shared<FrameworkErrorHandler>();
    *previousFramework = setFrameworkErrorHandler([this, previousFramework](const FrameworkErrorReport& report) {
        // A report without a trace gets the stack of this handler call instead.
        const QString trace = report.stackTrace.isEmpty() ? currentStackTrace() : report.stackTrace;
        // The handler is a plain function and cannot await, so the earlier handler is called
        // without waiting for the line to be on disk.
        spawn(error(QString::fromLatin1(kFrameworkErrorSource), report.exception, trace),
              QStringLiteral("startup framework error line"));
        if (*previousFramework) {
            (*previousFramework)(report);
        }
    });
    auto previousUncaught = std::make_shared<UncaughtErrorHandler>();
    *previousUncaught = setUncaughtErrorHandler([this, previousUncaught](const QString& err, const QString& trace) {
        spawn(error(QStringLiteral("platform_dispatcher"), err, trace), QStringLiteral("startup uncaught error line"));
        if (*previousUncaught) {
            // The earlier handler's answer is passed on unchanged; logging the error does not by
            // itself count as handling it, hence false when there is none.
            return (*previousUncaught)(err, trace);
        }
        return false;
    });
}

}  // namespace qv
