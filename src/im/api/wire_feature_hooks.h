#pragma once

namespace qv {

class ImDatabase;
class WsClient;

// Fills LocalSearchHooks, MomentCacheHooks
// and StickerStoreHooks with the operations of the client and the store,
// replacing each record whole. Part of wireSdk.
void wireFeatureHooks(WsClient* ws, ImDatabase* db);

}  // namespace qv
