#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

// Single-flight guard of connect attempts. run() starts the body at once
// (in the caller's turn) with a new generation unless an attempt is running,
// in which case the caller waits for that one. invalidate() moves the
// generation on, so a running attempt can notice that it was superseded.
// One connect attempt of ConnectLock; finished() when its body has ended.
class ConnectAttempt : public QObject {
    Q_OBJECT
public:
    bool done = false;
Q_SIGNALS:
    void finished();
};

class ConnectLock {
public:
    using Attempt = ConnectAttempt;

    ConnectLock();

    QCoro::Task<void> run(std::function<QCoro::Task<void>(quint64 generation)> body);
    void invalidate();
    quint64 generation() const { return shared_->generation; }
    bool inFlight() const { return shared_->inFlight != nullptr; }
    // The attempt now running (tests compare two calls).
    const Attempt* current() const { return shared_->inFlight.get(); }

private:
    struct Shared {
        std::shared_ptr<Attempt> inFlight;
        quint64 generation = 0;
    };
    static QCoro::Task<void> drive(QCoro::Task<void> body, std::shared_ptr<Attempt> attempt,
                                   std::shared_ptr<Shared> shared);
    static QCoro::Task<void> waitFor(std::shared_ptr<Attempt> attempt);

    std::shared_ptr<Shared> shared_;
};

}  // namespace qv
