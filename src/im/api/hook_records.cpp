#include "im/api/hook_records.h"

namespace qv {

#define QV_HOOK_SLOT(T)                 \
    std::optional<T>& T::slot() {       \
        static std::optional<T> record; \
        return record;                  \
    }

QV_HOOK_SLOT(ConnectionControlHooks)
QV_HOOK_SLOT(StoreLifecycleHooks)

#undef QV_HOOK_SLOT

void clearHookRecordsForTests() {
    ConnectionControlHooks::slot().reset();
    StoreLifecycleHooks::slot().reset();
}

}  // namespace qv
