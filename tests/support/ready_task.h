#pragma once

#include <qcoro/qcorotask.h>

namespace qv::test {

// A task that has its answer at once: what a fake's answer hands back when
// the test does not care when it arrives.
template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

}  // namespace qv::test
