#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace qv {

// The two process-wide error hooks. Each slot holds one handler; whoever
// installs a handler takes the previous one first and chains to it, so the
// hooks of the process entry, the start-up logger and the error-monitoring
// client all see each error.

// An error the UI toolkit reports (a QML error, a critical Qt message): the
// analogue of a framework error report.
struct FrameworkErrorReport {
    QString exception;   // the error's text
    QString stackTrace;  // may be empty
    QString library;     // where it was reported ("qml", "qt")
};
using FrameworkErrorHandler = std::function<void(const FrameworkErrorReport&)>;

FrameworkErrorHandler frameworkErrorHandler();
// Installs a handler and answers the previous one (may be empty).
FrameworkErrorHandler setFrameworkErrorHandler(FrameworkErrorHandler handler);
// Runs the installed handler, or the default presentation when there is none.
void reportFrameworkError(const FrameworkErrorReport& report);
// The toolkit's default presentation: the report on the debug console.
void presentFrameworkError(const FrameworkErrorReport& report);

// An error nothing else caught (an exception out of an event handler, a
// terminate). A handler answers whether the error counts as handled.
using UncaughtErrorHandler = std::function<bool(const QString& error, const QString& stackTrace)>;

UncaughtErrorHandler uncaughtErrorHandler();
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
// Runs the installed handler; false when there is none or it fails.
bool reportUncaughtError(const QString& error, const QString& stackTrace);
bool reportUncaughtException(std::exception_ptr error, const QString& stackTrace);

}  // namespace qv
