/*
 * Adds listeners and failure reporting to the record ring. append() stores first and notifies
 * afterwards, so a listener that calls snapshot() can already see the new record, and a failed
 * store notifies nobody. Exceptions of the ring and of listeners end on the debug console.
 */
#include "core/logging/log_buffer.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"

namespace qv {

LogBuffer& LogBuffer::instance() {
    static LogBuffer* buffer = new LogBuffer();  // lives for the process
    return *buffer;
}

void LogBuffer::append(const LogRecord& record) {
    try {
        store(record);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LogBuffer] append failed: ") + describeException(std::current_exception()));
        return;
    }
    // A copy, so that a listener that adds or removes listeners does not
    // disturb this round.
    const auto listeners = listeners_;
    // Runs over the copy: a listener removed during the round is still called in it, and one added
    // is first called by the next append.
    for (const auto& [id, listener] : listeners) {
        try {
            listener();
        } catch (...) {
            debugConsolePrint(QStringLiteral("[LogBuffer] listener failed: ") +
                              describeException(std::current_exception()));
        }
    }
}

int LogBuffer::addListener(Listener listener) {
    // Ids count up from 1 and are not handed out again after a removal, so removing an old id
    // twice does no harm.
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void LogBuffer::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

QList<LogRecord> LogBuffer::snapshot() const {
    try {
        // The qualified name is needed: this method hides the ring's snapshot(), and an
        // unqualified call would recurse.
        return RecordRing::snapshot();
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LogBuffer] snapshot failed: ") +
                          describeException(std::current_exception()));
        return {};
    }
}

}  // namespace qv
