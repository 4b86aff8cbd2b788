#pragma once

// A copy of a value a fake or a test keeps, for co_return: the task's
// promise moves from any non-const lvalue it is given, so "co_return member;"
// would empty the member after the first answer.

namespace qv::test {

template <typename T>
T copied(const T& value) {
    return value;
}

}  // namespace qv::test
