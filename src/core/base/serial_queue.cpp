#include "core/base/serial_queue.h"

#include <QMetaObject>
#include <algorithm>

namespace qv {

SerialQueue::SerialQueue(const QString& name) : context_(std::make_unique<QObject>()) {
    // One thread that never expires keeps the jobs in order and on one thread.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    if (!name.isEmpty()) {
        pool_.setObjectName(name);
    }
}

SerialQueue::~SerialQueue() {
    close();
    // No job runs any more, so none posts to the context while it goes;
    // answers already posted to it are dropped with it.
    context_.reset();
}

void SerialQueue::drain() { pool_.waitForDone(); }

void SerialQueue::post(std::shared_ptr<Waiting> waiting) {
    QMetaObject::invokeMethod(
        context_.get(), [this, waiting = std::move(waiting)] { deliver(waiting); }, Qt::QueuedConnection);
}

void SerialQueue::deliver(const std::shared_ptr<Waiting>& waiting) {
    if (waiting->answered) {
        return;  // close() has resumed it already
    }
    waiting->answered = true;
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), waiting), waiting_.end());
    if (waiting->handle) {
        waiting->handle.resume();
    }
}

void SerialQueue::close() {
    closed_ = true;
    pool_.waitForDone();
    // A resumed caller may queue nothing more (run() fails at once now), but
    // it may end the last reference to an answer: the list is taken first.
    std::vector<std::shared_ptr<Waiting>> waiting;
    waiting.swap(waiting_);
    for (const std::shared_ptr<Waiting>& w : waiting) {
        if (w->answered) {
            continue;
        }
        w->answered = true;
        w->error = std::make_exception_ptr(QueueClosedError("the queue closed before answering"));
        if (w->handle) {
            w->handle.resume();
        }
    }
}

}  // namespace qv
