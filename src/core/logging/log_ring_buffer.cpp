/*
 * Keeps the latest records in a fixed ring and copies them out oldest first. Appending prints a
 * failure and does not pass it on. Nothing here takes a lock, so calls must not overlap.
 */
#include "core/logging/log_ring_buffer.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"

namespace qv {

void RecordRing::store(const LogRecord& record) {
    slots_[static_cast<size_t>(head_)] = record;
    head_ = (head_ + 1) % kCapacity;
    if (size_ < kCapacity) {
        ++size_;
    }
}

QList<LogRecord> RecordRing::snapshot() const {
    QList<LogRecord> out;
    if (size_ == 0) {
        return out;
    }
    out.reserve(size_);
    // In a full ring the next slot to write holds the oldest record: with head_ at 3, reading runs
    // from 3 to 499, then 0 to 2.
    const int start = size_ == kCapacity ? head_ : 0;
    for (int i = 0; i < size_; ++i) {
        const auto& slot = slots_[static_cast<size_t>((start + i) % kCapacity)];
        if (slot) {
            out.append(*slot);
        }
    }
    return out;
}

LogRingBuffer& LogRingBuffer::instance() {
    static LogRingBuffer* ring = new LogRingBuffer();  // lives for the process
    return *ring;
}

void LogRingBuffer::append(const LogRecord& record) {
    try {
        store(record);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LogRingBuffer] append failed: ") +
                          describeException(std::current_exception()));
    }
}

}  // namespace qv
