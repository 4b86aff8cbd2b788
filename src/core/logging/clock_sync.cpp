#include "core/logging/clock_sync.h"

namespace qv {

ClockSync& ClockSync::instance() {
    static ClockSync* sync = new ClockSync();  // lives for the process
    return *sync;
}

ClockSync::ClockSync() { timer_.start(); }

}  // namespace qv
