#pragma once

#include <QString>
#include <functional>

namespace qv {

// The process-wide debug print operation. Diagnostic lines that are not
// console-buffer lines ("[Bootstrap] ...", "[DeviceId] ...") go through it.
// It is replaceable so that start-up can mirror it into a file and tests can
// capture it; it never throws and never re-enters a logger.
using DebugPrintFn = std::function<void(const QString&)>;

void debugConsolePrint(const QString& line);

// Installs a new print operation and answers the previous one, so a caller
// can chain to it. An empty function restores the default (stderr).
DebugPrintFn setDebugConsolePrint(DebugPrintFn fn);

// The default operation: the line on stderr.
void defaultDebugConsolePrint(const QString& line);

}  // namespace qv
