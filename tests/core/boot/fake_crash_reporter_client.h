#pragma once

#include "core/boot/crash_reporter_client.h"

namespace qv {

// A client for tests: records what the program asks of it and calls the
// application runner at once, after a delay (on Clock::instance()), or
// never.
class FakeCrashReporterClient final : public CrashReporterClient {
public:
    enum class Runner { immediately, afterDelay, never };

    QCoro::Task<void> start(OptionsSetup setup, AppRunner runner) override;
    bool started() const override { return startCalls > 0 && !failStart; }
    void configureScope(const std::function<void(CrashScope&)>& change) override;
    QCoro::Task<void> captureException(QString error, QString stackTrace, QMap<QString, QString> tags) override;
    void addBreadcrumb(const Breadcrumb& breadcrumb) override;

    Runner runnerMode = Runner::immediately;
    qint64 runnerDelayMs = 0;
    bool failStart = false;  // start throws after the option set-up

    int startCalls = 0;
    int runnerCalls = 0;
    CrashReporterOptions options;
    CrashScope scope;
    QList<Breadcrumb> breadcrumbs;
    struct Capture {
        QString error;
        QString stackTrace;
        QMap<QString, QString> tags;
    };
    QList<Capture> captures;
};

}  // namespace qv
