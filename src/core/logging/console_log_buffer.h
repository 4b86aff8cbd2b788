#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace qv {

struct ConsoleLogEntry {
    QDateTime time;  // local time when the line was added
    QString text;
    // The text in lower case, made once: the run log's filter and colours
    // read it for every line on each keystroke.
    QString lowerText;
    // Counts up from 1 over the process's lines (a clear does not restart
    // it): tells a line from an equal one, for views that follow the buffer
    // row by row.
    quint64 sequence = 0;
};

// The latest 5000 free-text tagged lines ("[WS] ...") for the run-log page.
// Memory only: nothing of it is written to disk. Each line is kept redacted
// (LogRedactor::redactConsoleLine): secrets, message texts and the machine's
// ids never reach the screen or the clipboard. UI thread only. Listeners
// are called after every change; they must not throw nor add or remove
// listeners while being called.
class ConsoleLogBuffer {
public:
    static constexpr size_t kCapacity = 5000;
    using Listener = std::function<void()>;

    static ConsoleLogBuffer& instance();

    ConsoleLogBuffer() = default;
    ConsoleLogBuffer(const ConsoleLogBuffer&) = delete;
    ConsoleLogBuffer& operator=(const ConsoleLogBuffer&) = delete;

    void add(const QString& text);
    void clear();
    // Oldest first; reflects later changes.
    const std::deque<ConsoleLogEntry>& entries() const { return entries_; }

    int addListener(Listener listener);
    void removeListener(int id);

private:
    void notify();

    std::deque<ConsoleLogEntry> entries_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
    quint64 nextSequence_ = 1;
};

// A plain tagged line ("[ChatList] ...") for the console buffer.
void consoleLog(const QString& line);

}  // namespace qv
