/*
 * Plays the crash reporter in tests. Starting it runs the option set-up and then, as the test has
 * chosen, fails, returns without the application, waits on the shared clock, or calls the runner.
 * The other calls only record their arguments or change the public scope.
 */
#include "fake_crash_reporter_client.h"

#include <stdexcept>

#include "core/base/clock.h"

namespace qv {

QCoro::Task<void> FakeCrashReporterClient::start(OptionsSetup setup, AppRunner runner) {
    ++startCalls;
    if (setup) {
        setup(options);
    }
    // In a coroutine the exception reaches whoever awaits the task, not the caller of start; by
    // then the call has been counted and the options are filled in.
    if (failStart) {
        throw std::runtime_error("crash reporter failed to start");
    }
    switch (runnerMode) {
        case Runner::never:
            co_return;
        case Runner::afterDelay: {
            auto wait = Clock::instance().sleep(runnerDelayMs);
            co_await std::move(wait);
            break;
        }
        case Runner::immediately:
            break;
    }
    // Counted before the call, so a runner that throws is counted too.
    ++runnerCalls;
    auto app = runner();
    co_await std::move(app);
}

void FakeCrashReporterClient::configureScope(const std::function<void(CrashScope&)>& change) { change(scope); }

QCoro::Task<void> FakeCrashReporterClient::captureException(QString error, QString stackTrace,
                                                            QMap<QString, QString> tags) {
    captures.append(Capture{error, stackTrace, tags});
    co_return;
}

void FakeCrashReporterClient::addBreadcrumb(const Breadcrumb& breadcrumb) { breadcrumbs.append(breadcrumb); }

}  // namespace qv
