/*
 * Supplies a task that fails with the given text.
 */
#pragma once

#include <QStringList>
#include <stdexcept>

#include "features/account/account_lifecycle.h"
#include "support/fake_account_lifecycle.h"

namespace qv::test {

inline QCoro::Task<void> failing(QString what) {
    throw std::runtime_error(what.toStdString());
    // Never reached, but it makes this a coroutine, so the exception waits in the task.
    co_return;
}

}  // namespace qv::test
