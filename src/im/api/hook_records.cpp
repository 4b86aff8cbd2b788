#include "im/api/hook_records.h"

#include "im/api/feature_hook_records.h"

namespace qv {

#define QV_HOOK_SLOT(T)                 \
    std::optional<T>& T::slot() {       \
        static std::optional<T> record; \
        return record;                  \
    }

QV_HOOK_SLOT(FriendStoreHooks)

#undef QV_HOOK_SLOT

void clearHookRecordsForTests() {
    FriendStoreHooks::slot().reset();
    clearFeatureHookRecordsForTests();
}

}  // namespace qv
