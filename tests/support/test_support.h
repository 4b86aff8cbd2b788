#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/fake/fake_platform.h"

namespace qv::test {

// Runs the event loop until done() holds or the hard limit passes; answers
// whether done() held. Tests wait on conditions, never on sleeps.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs a task to its end under the event loop, at most limitMs (real time).
// Rethrows its failure; throws std::runtime_error when the limit passes.
template <typename T>
T runTask(QCoro::Task<T> task, int limitMs = 10000) {
    struct Box {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
    };
    auto box = std::make_shared<Box>();
    [](QCoro::Task<T> t, std::shared_ptr<Box> b) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                b->value = true;
            } else {
                b->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            b->error = std::current_exception();
        }
        b->done = true;
    }(std::move(task), box);
    if (!waitUntil([&] { return box->done; }, limitMs)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (box->error) {
        std::rethrow_exception(box->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*box->value);
    }
}

// A temporary folder used as QUORVANE_HOME and as the root of a fake
// platform, removed with the fixture.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    platform::FakePlatform& platform() { return *fake_; }

private:
    QTemporaryDir dir_;
    QByteArray previousHome_;
    bool hadHome_ = false;
    std::unique_ptr<platform::FakePlatform> fake_;
};

}  // namespace qv::test
