#pragma once

// The program's version for tests: what the test sets, with the number of
// reads.

#include "ui/kit/desktop_platform.h"
#include "support/copied.h"

namespace qv::test {

struct FakeAppVersion : ui::AppVersion {
    ui::AppVersionInfo info;
    int reads = 0;

    QCoro::Task<ui::AppVersionInfo> read() override {
        ++reads;
        co_return test::copied(info);
    }
};

}  // namespace qv::test
