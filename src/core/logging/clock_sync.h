#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace qv {

// The process's stopwatch for logs and snapshots. The client keeps no server
// clock offset, so offsetMs is always 0; monotonicMs counts whole
// milliseconds since the stopwatch was first touched.
class ClockSync {
public:
    static ClockSync& instance();

    ClockSync();
    ClockSync(const ClockSync&) = delete;
    ClockSync& operator=(const ClockSync&) = delete;

    qint64 offsetMs() const { return 0; }
    qint64 monotonicMs() const { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

}  // namespace qv
