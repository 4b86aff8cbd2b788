#pragma once

#include <functional>
#include <vector>

#include "core/logging/log_ring_buffer.h"

namespace qv {

// The memory ring of SdkLogger, readable through snapshot(), with listeners
// called after each append (the client itself registers none).
class LogBuffer : public RecordRing {
public:
    using Listener = std::function<void()>;

    static LogBuffer& instance();

    void append(const LogRecord& record);

    // Answers an id for removeListener.
    int addListener(Listener listener);
    void removeListener(int id);

    // Reported failures are printed, never thrown.
    QList<LogRecord> snapshot() const;

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
};

}  // namespace qv
