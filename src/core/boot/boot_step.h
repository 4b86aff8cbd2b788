#pragma once

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

class StartupLogger;

using BootOperation = std::function<QCoro::Task<void>()>;

// One named boot step: a "stage" line, the operation, then an "ok" line or
// an "error" line with the error and the shortened stack trace. A failing
// step goes no further. A step without an operation (its service is not in
// this build) writes a "skipped" line instead of claiming work it did not do. A start-up line that cannot be written is
// reported on the debug console and does not stop the step: the log is a diagnostic, and a read-only log folder must
// not stop the boot.
//
// In a coroutine, create the task first (auto step = runBootStep(...);
// co_await std::move(step);): the operation is converted to BootOperation.
QCoro::Task<void> runBootStep(QString name, BootOperation operation, StartupLogger* logger = nullptr);

// The detail of a "skipped" line.
inline const QString kBootStepNotBuilt = QStringLiteral("not part of this build");

}  // namespace qv
