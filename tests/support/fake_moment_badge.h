#pragma once

// The home shell's moments badge as plain values, each reset counted.

#include "features/moments/moment_service.h"

namespace qv::test {

struct FakeMomentBadge : MomentBadge {
    qint64 latest = 0;
    int resets = 0;

    void reset() override { ++resets; }
    qint64 latestTimestamp() override { return latest; }
    void setLatestTimestamp(qint64 timestamp) override { latest = timestamp; }
};

}  // namespace qv::test
