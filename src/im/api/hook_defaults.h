#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "im/api/hook_records.h"

// The harmless answers of hook slots nobody has bound, shared by the
// records' current() functions.
namespace qv::hook_defaults {

inline QCoro::Task<void> nothing() { co_return; }

template <typename T>
QCoro::Task<T> value(T v) {
    co_return v;
}

template <typename... Args>
StreamSubscribe<Args...> noStream() {
    return [](QObject*, std::function<void(Args...)>) { return QMetaObject::Connection(); };
}

// Sets the slot to the fallback when it is empty.
template <typename F, typename D>
void fill(F& member, D fallback) {
    if (!member) {
        member = std::move(fallback);
    }
}

}  // namespace qv::hook_defaults
