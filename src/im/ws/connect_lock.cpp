/*
 * Lets overlapping connect requests share one attempt and numbers the attempts so a superseded one
 * can tell. The state is held by shared pointer, so a running attempt can outlive the lock.
 */
#include "im/ws/connect_lock.h"

#include <qcoro/qcorosignal.h>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"

namespace qv {

ConnectLock::ConnectLock() : shared_(std::make_shared<Shared>()) {}

QCoro::Task<void> ConnectLock::run(std::function<QCoro::Task<void>(quint64 generation)> body) {
    if (shared_->inFlight) {
        return waitFor(shared_->inFlight);
    }
    const quint64 generation = ++shared_->generation;
    auto attempt = std::make_shared<Attempt>();
    // Set before the body starts, so a run() called from within it waits instead of starting a
    // second attempt.
    shared_->inFlight = attempt;
    spawn(drive(body(generation), attempt, shared_), QStringLiteral("ws connect attempt"));
    return waitFor(attempt);
}

void ConnectLock::invalidate() {
    ++shared_->generation;
    shared_->inFlight.reset();
}

QCoro::Task<void> ConnectLock::drive(QCoro::Task<void> body, std::shared_ptr<Attempt> attempt,
                                     std::shared_ptr<Shared> shared) {
    try {
        co_await std::move(body);
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("Error starting WS: ") + QString::fromUtf8(e.what()));
    }
    // Set before the signal: a body that ends without suspending finishes before waitFor() looks.
    attempt->done = true;
    // After invalidate() a newer attempt may hold the slot; an older one must not clear it.
    if (shared->inFlight == attempt) {
        shared->inFlight.reset();
    }
    Q_EMIT attempt->finished();
}

QCoro::Task<void> ConnectLock::waitFor(std::shared_ptr<Attempt> attempt) {
    if (attempt->done) {
        co_return;
    }
    // An attempt dropped by invalidate() before it ran reports nothing.
    co_await qCoro(attempt.get(), &Attempt::finished);
}

}  // namespace qv
