#include "core/base/serial_queue.h"

namespace qv {

SerialQueue::SerialQueue(const QString& name) {
    // One thread that never expires keeps the jobs in order and on one thread.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    if (!name.isEmpty()) {
        pool_.setObjectName(name);
    }
}

SerialQueue::~SerialQueue() { pool_.waitForDone(); }

void SerialQueue::drain() { pool_.waitForDone(); }

}  // namespace qv
