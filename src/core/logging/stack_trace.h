#pragma once

#include <QString>

namespace qv {

// The calling thread's stack as text, one frame per line, innermost first
// (without the frames of this function). Empty where the platform offers
// none.
QString currentStackTrace(int skipFrames = 0);

}  // namespace qv
