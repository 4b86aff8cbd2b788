#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv {

class StartupLogger;

// The folder of the daily start-up logs: the client's own log folder
// ("<application support>/logs"), else "logs" in the private temporary
// folder; empty when neither can be named.
QString resolveStartupLogDirectory();

// Opens the daily start-up log ("startup-yyyyMMdd.log"), writes who started
// (process id, working folder, operating system) and counts the starts of
// the last 60 seconds: three or more is logged as a crash loop. Runs once per
// process; failures go to the console buffer, never to the caller.
class StartupDiagnostics {
public:
    static constexpr qint64 kCrashLoopWindowMs = 60'000;
    static constexpr qint64 kPreferencesBoundMs = 2'000;
    static constexpr int kCrashLoopStarts = 3;

    static StartupDiagnostics& instance();

    explicit StartupDiagnostics(StartupLogger& logger,
                                std::function<QString()> resolveDirectory = resolveStartupLogDirectory);
    StartupDiagnostics(const StartupDiagnostics&) = delete;
    StartupDiagnostics& operator=(const StartupDiagnostics&) = delete;

    QCoro::Task<void> initialize();
    QCoro::Task<void> checkCrashLoop();
    // Computed once, then cached.
    QString logDirectory();
    // Starts within the last 60 s including this one (0 before the check).
    int recentStartCount() const { return recentStartCount_; }
    bool initialised() const { return initialised_; }

    static QString startupFileName(qint64 epochMs);

    // The start-up logs ("startup-*.log") of the folder last modified within
    // the given days, by name. None on any failure (a console line).
    QStringList recentLogFiles(int days);

private:
    StartupLogger& logger_;
    std::function<QString()> resolveDirectory_;
    bool initialised_ = false;
    bool directoryResolved_ = false;
    QString logDirectory_;
    int recentStartCount_ = 0;
    LifeGuard guard_;
};

}  // namespace qv
