#pragma once

// The feed's cache in memory: the moments' maps in the order last saved.

#include "features/moments/moment_cache.h"

namespace qv::test {

struct FakeMomentCache : MomentCache {
    QVariantList moments;
    // How many saves replaced the whole cache, and how many added to it.
    int replacements = 0;
    int additions = 0;

    QCoro::Task<QVariantList> loadCachedMoments() override {
        // A copy: a member named in co_return is moved from by this compiler.
        const QVariantList copy = moments;
        co_return copy;
    }
    QCoro::Task<void> saveMoments(QVariantList saved, bool replaceAll) override {
        if (replaceAll) {
            ++replacements;
            moments = saved;
        } else {
            ++additions;
            moments.append(saved);
        }
        co_return;
    }
};

}  // namespace qv::test
