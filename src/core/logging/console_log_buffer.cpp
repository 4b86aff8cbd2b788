#include "core/logging/console_log_buffer.h"

#include "core/base/clock.h"
#include "core/logging/log_redactor.h"

namespace qv {

ConsoleLogBuffer& ConsoleLogBuffer::instance() {
    static ConsoleLogBuffer* buffer = new ConsoleLogBuffer();  // lives for the process
    return *buffer;
}

void ConsoleLogBuffer::add(const QString& text) {
    // The run log shows these lines and copies them to the clipboard, so they
    // are kept masked like the log files, never as written.
    QString shown = LogRedactor::redactConsoleLine(text);
    QString lower = shown.toLower();
    entries_.push_back(ConsoleLogEntry{QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()), std::move(shown),
                                       std::move(lower), nextSequence_++});
    while (entries_.size() > kCapacity) {
        entries_.pop_front();
    }
    notify();
}

void ConsoleLogBuffer::clear() {
    entries_.clear();
    notify();
}

int ConsoleLogBuffer::addListener(Listener listener) {
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ConsoleLogBuffer::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void ConsoleLogBuffer::notify() {
    for (const auto& [id, listener] : listeners_) {
        listener();
    }
}

void consoleLog(const QString& line) { ConsoleLogBuffer::instance().add(line); }

}  // namespace qv
