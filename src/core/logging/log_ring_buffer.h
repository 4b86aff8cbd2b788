#pragma once

#include <QList>
#include <array>
#include <optional>

#include "core/logging/log_record.h"

namespace qv {

// A fixed ring of the latest 500 records: once full, each append overwrites
// the oldest one.
class RecordRing {
public:
    static constexpr int kCapacity = 500;

    RecordRing() = default;
    RecordRing(const RecordRing&) = delete;
    RecordRing& operator=(const RecordRing&) = delete;

    int size() const { return size_; }
    int head() const { return head_; }
    int capacity() const { return kCapacity; }

    // The buffered records, oldest first.
    QList<LogRecord> snapshot() const;

protected:
    void store(const LogRecord& record);

private:
    std::array<std::optional<LogRecord>, kCapacity> slots_;
    int head_ = 0;
    int size_ = 0;
};

// The memory ring of ImLogger. Only its size is reported (status).
class LogRingBuffer : public RecordRing {
public:
    static LogRingBuffer& instance();

    void append(const LogRecord& record);
};

}  // namespace qv
