/*
 * Runs one boot operation between two start-up log lines. The stage line is awaited before the
 * operation is called, so a step that hangs has already left its name in the log. A failure is
 * caught, turned into text and logged, so the awaiting caller simply goes on to its next step.
 */
#include "core/boot/boot_step.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/stack_trace.h"
#include "core/logging/startup_logger.h"

namespace qv {
namespace {

QCoro::Task<void> writeQuietly(QCoro::Task<void> line) {
    try {
        co_await std::move(line);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Bootstrap] start-up line not written: ") +
                          describeException(std::current_exception()));
    }
}

}  // namespace

QCoro::Task<void> runBootStep(QString name, BootOperation operation, StartupLogger* logger) {
    StartupLogger& log = logger ? *logger : StartupLogger::instance();
    auto stage = writeQuietly(log.stage(name));
    co_await std::move(stage);
    if (!operation) {
        auto line = writeQuietly(log.skipped(name, kBootStepNotBuilt));
        co_await std::move(line);
        co_return;
    }
    // The failure is carried out of the handler in these two locals, because C++ does not allow
    // co_await inside a catch block.
    QString error;
    bool failed = false;
    try {
        auto run = operation();
        co_await std::move(run);
    } catch (...) {
        failed = true;
        error = describeException(std::current_exception());
    }
    if (failed) {
        auto line = writeQuietly(log.error(name, error, currentStackTrace()));
        co_await std::move(line);
    } else {
        auto line = writeQuietly(log.ok(name));
        co_await std::move(line);
    }
}

}  // namespace qv
