/*
 * Binds the conversation briefs hook to the store's query; the captured db pointer must outlive
 * the hook.
 */
#include "im/api/wire_feature_hooks.h"

#include "data/db/im_database.h"
#include "im/api/feature_hook_records.h"

namespace qv {

void wireFeatureHooks(WsClient*, ImDatabase* db) {
    ConversationBriefsHook briefs;
    briefs.load = [db] { return db->conversations().getConversationBriefs(); };
    ConversationBriefsHook::slot() = std::move(briefs);
}

}  // namespace qv
