#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

// The code that switches youth mode off while no "youthModePassword" is
// stored (a build setting).
QString youthModeDefaultCode();

// Whether the entered text switches youth mode off: exactly the stored
// "youthModePassword" (as typed: no trimming), else the default code.
QCoro::Task<bool> verifyYouthModePassword(QString entered);

}  // namespace qv
