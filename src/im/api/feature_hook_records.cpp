/*
 * Keeps the process-wide hook record and hands out copies that can be called without checking for
 * an empty load.
 */
#include "im/api/feature_hook_records.h"

#include "core/sdk/payload_readers.h"
#include "im/api/hook_defaults.h"

namespace qv {

namespace {

using namespace hook_defaults;

}  // namespace

#define QV_FEATURE_HOOK_SLOT(T)         \
    std::optional<T>& T::slot() {       \
        static std::optional<T> record; \
        return record;                  \
    }

QV_FEATURE_HOOK_SLOT(ConversationBriefsHook)

#undef QV_FEATURE_HOOK_SLOT

void clearFeatureHookRecordsForTests() { ConversationBriefsHook::slot().reset(); }

ConversationBriefsHook ConversationBriefsHook::current() {
    // A copy: filling the fallback leaves the slot untouched, and replacing the slot later doesn't
    // change records already handed out.
    ConversationBriefsHook h = slot().value_or(ConversationBriefsHook{});
    fill(h.load, [] { return value(QList<ConversationBrief>()); });
    return h;
}

}  // namespace qv
