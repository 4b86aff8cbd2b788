/*
 * Turns a stored exception into log text and prints one debug-console line for a detached task
 * that failed, which runDetached hands over from its catch block.
 */
#include "core/base/spawn.h"

#include "core/base/debug_console.h"

#include <stdexcept>

namespace qv {

QString describeException(std::exception_ptr error) {
    if (!error) {
        return QStringLiteral("no error");
    }
    // The content of an exception_ptr can only be reached by rethrowing it.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace detail {

void reportSpawnFailure(const QString& what, std::exception_ptr error) {
    debugConsolePrint(QStringLiteral("[Task] ") + (what.isEmpty() ? QStringLiteral("detached task") : what) +
                      QStringLiteral(" failed: ") + describeException(error));
}

}  // namespace detail
}  // namespace qv
