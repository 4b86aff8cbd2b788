#pragma once

// The program's version for tests: what the test sets, with the number of
// reads.

#include "ui/kit/desktop_platform.h"

namespace qv::test {

struct FakeAppVersion : ui::AppVersion {
    ui::AppVersionInfo info;
    int reads = 0;

    QCoro::Task<ui::AppVersionInfo> read() override {
        ++reads;
        co_return info;
    }
};

}  // namespace qv::test
