#include "im/api/hook_records.h"

#include "im/api/feature_hook_records.h"

namespace qv {

#define QV_HOOK_SLOT(T)                 \
    std::optional<T>& T::slot() {       \
        static std::optional<T> record; \
        return record;                  \
    }

QV_HOOK_SLOT(ConnectionControlHooks)
QV_HOOK_SLOT(StoreLifecycleHooks)
QV_HOOK_SLOT(PushTokenHooks)
QV_HOOK_SLOT(FriendEventHooks)
QV_HOOK_SLOT(MediaKeyPushHooks)
QV_HOOK_SLOT(FriendStoreHooks)
QV_HOOK_SLOT(ConversationCommandHooks)
QV_HOOK_SLOT(ConversationStoreHooks)

#undef QV_HOOK_SLOT

void clearHookRecordsForTests() {
    ConnectionControlHooks::slot().reset();
    StoreLifecycleHooks::slot().reset();
    PushTokenHooks::slot().reset();
    FriendEventHooks::slot().reset();
    MediaKeyPushHooks::slot().reset();
    FriendStoreHooks::slot().reset();
    ConversationCommandHooks::slot().reset();
    ConversationStoreHooks::slot().reset();
    clearFeatureHookRecordsForTests();
}

}  // namespace qv
