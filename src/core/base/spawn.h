#pragma once

#include <QString>
#include <exception>

#include <qcoro/qcorotask.h>

namespace qv {

namespace detail {
void reportSpawnFailure(const QString& what, std::exception_ptr error);

template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, QString what) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportSpawnFailure(what, std::current_exception());
    }
}
}  // namespace detail

// Starts a task without waiting for it. Its result is dropped; a failure is
// printed on the debug console with `what`, and never reaches the event loop.
template <typename T>
void spawn(QCoro::Task<T> task, const QString& what = QString()) {
    detail::runDetached(std::move(task), what);
}

// Text of an exception for logs: what() of std::exception, else a marker.
QString describeException(std::exception_ptr error);

}  // namespace qv
