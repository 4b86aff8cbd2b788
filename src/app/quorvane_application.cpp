/*
 * Sends exceptions that escape event handlers, critical and fatal Qt messages, and std::terminate
 * to the error hooks, each with a stack trace.
 */
#include "app/quorvane_application.h"

#include <exception>

#include "core/logging/error_hooks.h"
#include "core/logging/stack_trace.h"

namespace qv::app {
namespace {

QtMessageHandler previousHandler = nullptr;

void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        reportFrameworkError({message, currentStackTrace(), QStringLiteral("qt")});
        // A critical message stops here and never reaches previousHandler; a fatal one is reported
        // and then passed on.
        if (type == QtCriticalMsg) {
            return;
        }
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

[[noreturn]] void onTerminate() {
    // Null when terminate was called with no exception in flight.
    const std::exception_ptr error = std::current_exception();
    reportUncaughtException(error, currentStackTrace());
    std::abort();
}

}  // namespace

QuorvaneApplication::QuorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuorvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUncaughtException(std::current_exception(), currentStackTrace());
        return false;
    }
}

void installToolkitErrorRouting() {
    // Must run once: a second call would store routeMessage as its own previousHandler, and the
    // first warning would recurse without end.
    previousHandler = qInstallMessageHandler(routeMessage);
    std::set_terminate(onTerminate);
}

}  // namespace qv::app
