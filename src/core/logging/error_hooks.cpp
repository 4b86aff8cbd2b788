#include "core/logging/error_hooks.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"

namespace qv {
namespace {

FrameworkErrorHandler& frameworkSlot() {
    static FrameworkErrorHandler handler;
    return handler;
}

UncaughtErrorHandler& uncaughtSlot() {
    static UncaughtErrorHandler handler;
    return handler;
}

// A hook that fails while reporting an error must not raise another one.
thread_local bool inHook = false;

}  // namespace

FrameworkErrorHandler frameworkErrorHandler() { return frameworkSlot(); }

FrameworkErrorHandler setFrameworkErrorHandler(FrameworkErrorHandler handler) {
    return std::exchange(frameworkSlot(), std::move(handler));
}

void presentFrameworkError(const FrameworkErrorReport& report) {
    QString text = QStringLiteral("[FrameworkError] ");
    if (!report.library.isEmpty()) {
        text += report.library + QStringLiteral(": ");
    }
    text += report.exception;
    if (!report.stackTrace.isEmpty()) {
        text += QLatin1Char('\n') + report.stackTrace;
    }
    debugConsolePrint(text);
}

void reportFrameworkError(const FrameworkErrorReport& report) {
    if (inHook) {
        presentFrameworkError(report);
        return;
    }
    inHook = true;
    const FrameworkErrorHandler handler = frameworkSlot();
    try {
        if (handler) {
            handler(report);
        } else {
            presentFrameworkError(report);
        }
    } catch (...) {
        presentFrameworkError(report);
    }
    inHook = false;
}

UncaughtErrorHandler uncaughtErrorHandler() { return uncaughtSlot(); }

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    return std::exchange(uncaughtSlot(), std::move(handler));
}

bool reportUncaughtError(const QString& error, const QString& stackTrace) {
    if (inHook) {
        return false;
    }
    const UncaughtErrorHandler handler = uncaughtSlot();
    if (!handler) {
        return false;
    }
    inHook = true;
    bool handled = false;
    try {
        handled = handler(error, stackTrace);
    } catch (...) {
        handled = false;
    }
    inHook = false;
    return handled;
}

bool reportUncaughtException(std::exception_ptr error, const QString& stackTrace) {
    return reportUncaughtError(describeException(error), stackTrace);
}

}  // namespace qv
