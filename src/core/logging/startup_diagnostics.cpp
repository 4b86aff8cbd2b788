/*
 * Prepares the start-up log and watches for starts that follow each other too quickly.
 * initialize() finds and creates the folder, gives the logger its file, writes the session line
 * and then runs checkCrashLoop(), which keeps recent start times in the preferences store. The
 * file has to be set before the first line, since StartupLogger writes nothing without one.
 * recentLogFiles() later finds the files again by the name pattern that startupFileName()
 * produces.
 */
#include "core/logging/startup_diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "core/logging/console_log_buffer.h"
#include "core/logging/log_file_writer.h"
#include "core/logging/stack_trace.h"
#include "core/logging/startup_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/sdk_paths.h"
#include "platform/platform.h"

namespace qv {
namespace {

const QString kRecentStartsKey = QStringLiteral("startup_recent_starts_ms");

}  // namespace

// Only an exception moves on to the next candidate. initialize() creates the folder that is named
// here.
QString resolveStartupLogDirectory() {
    try {
        return defaultLogFolder();
    } catch (...) {
    }
    try {
        return temporaryDirectory() + QStringLiteral("/logs");
    } catch (...) {
    }
    return {};
}

StartupDiagnostics& StartupDiagnostics::instance() {
    static StartupDiagnostics* diagnostics = new StartupDiagnostics(StartupLogger::instance());
    return *diagnostics;
}

StartupDiagnostics::StartupDiagnostics(StartupLogger& logger, std::function<QString()> resolveDirectory)
    : logger_(logger), resolveDirectory_(std::move(resolveDirectory)) {}

// The day is taken in local time, so starts at 23:59 and 00:01 go to different files. The name is
// chosen once per start; a process running past midnight stays with its file.
QString StartupDiagnostics::startupFileName(qint64 epochMs) {
    return QStringLiteral("startup-") + QDateTime::fromMSecsSinceEpoch(epochMs).toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".log");
}

QString StartupDiagnostics::logDirectory() {
    // A flag rather than a test for empty text, so an empty answer is cached as well. If the
    // resolver throws, the flag stays unset and the next call tries again.
    if (!directoryResolved_) {
        logDirectory_ = resolveDirectory_ ? resolveDirectory_() : QString();
        directoryResolved_ = true;
    }
    return logDirectory_;
}

QCoro::Task<void> StartupDiagnostics::initialize() {
    if (initialised_) {
        co_return;
    }
    // Set first: a failed attempt is not repeated in this process.
    initialised_ = true;
    auto alive = guard_.token();
    try {
        const QString folder = logDirectory();
        if (folder.isEmpty()) {
            co_return;
        }
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error(("cannot create " + folder).toStdString());
        }
        logger_.setFile(folder + QLatin1Char('/') + startupFileName(Clock::instance().nowMs()));
        const QString detail =
            QStringLiteral("pid=") + QString::number(platform::Platform::instance().processes().currentPid()) +
            QStringLiteral(" cwd=") + QDir::currentPath() + QStringLiteral(" os=") + PlatformInfo::osType();
        // A line that cannot be written throws, which skips the crash-loop check and ends in the
        // handler below.
        co_await logger_.writeLine(detail, QStringLiteral("session"), QStringLiteral("start"));
        // The object may be gone after any wait, so the token is tested before members are touched
        // again.
        if (!alive) {
            co_return;
        }
        co_await checkCrashLoop();
    } catch (...) {
        consoleLog(QStringLiteral("[StartupDiagnostics] initialization failed: ") +
                   describeException(std::current_exception()) + QLatin1Char('\n') +
                   shortenStackTrace(currentStackTrace()));
    }
}

QCoro::Task<void> StartupDiagnostics::checkCrashLoop() {
    auto alive = guard_.token();
    try {
        ChatSdk::instance();
        const qint64 now = Clock::instance().nowMs();
        // The outer optional is empty when the time bound passes, the inner one when no list is
        // stored. In both cases the count begins with this start.
        const std::optional<std::optional<QStringList>> stored =
            co_await withTimeout(prefsGetStringList(kRecentStartsKey), kPreferencesBoundMs);
        if (!alive) {
            co_return;
        }
        QList<qint64> starts;
        if (stored && *stored) {
            for (const QString& entry : **stored) {
                bool ok = false;
                const qint64 t = entry.toLongLong(&ok);
                // With now at 100000 and stored times 30000, 40000 and 90000, the ages are 70000,
                // 60000 and 10000. The first is dropped and the other two stay, so this start
                // makes three and reaches kCrashLoopStarts. Text that is not a number is dropped
                // too.
                if (ok && now - t <= kCrashLoopWindowMs) {
                    starts.append(t);
                }
            }
        }
        starts.append(now);
        // Set before the list is saved, so the count holds even if saving fails or takes too long.
        recentStartCount_ = static_cast<int>(starts.size());
        QStringList texts;
        for (qint64 t : starts) {
            texts.append(QString::number(t));
        }
        co_await withTimeout(prefsSetStringList(kRecentStartsKey, texts), kPreferencesBoundMs);
        if (!alive) {
            co_return;
        }
        if (starts.size() >= kCrashLoopStarts) {
            co_await logger_.writeLine(QStringLiteral("startsInLast60s=") + QString::number(starts.size()),
                                       QStringLiteral("error"), QStringLiteral("crash_loop_detected"));
        }
    } catch (...) {
        consoleLog(QStringLiteral("[StartupDiagnostics] crash-loop check failed: ") +
                   describeException(std::current_exception()) + QLatin1Char('\n') +
                   shortenStackTrace(currentStackTrace()));
    }
}

}  // namespace qv

namespace qv {

QStringList StartupDiagnostics::recentLogFiles(int days) {
    try {
        const QString folder = logDirectory();
        if (folder.isEmpty() || !QDir(folder).exists()) {
            return {};
        }
        // The conversion to qint64 comes first because 30 days are 2592000000 ms, more than a
        // 32-bit int can hold.
        const qint64 cutoff = Clock::instance().nowMs() - qint64(days) * 24 * 60 * 60 * 1000;
        QStringList out;
        // Sorting by name is also sorting by day, as the date in the name runs from year to day.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            {QStringLiteral("startup-*.log")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QDateTime modified = entry.lastModified();
            if (modified.isValid() && modified.toMSecsSinceEpoch() > cutoff) {
                out.append(entry.filePath());
            }
        }
        return out;
    } catch (...) {
        // Only the first five lines of the trace are kept.
        consoleLog(QStringLiteral("[StartupDiagnostics] recentLogFiles failed: ") +
                   describeException(std::current_exception()) + QLatin1Char('\n') +
                   currentStackTrace().section(QLatin1Char('\n'), 0, 4));
        return {};
    }
}

}  // namespace qv
