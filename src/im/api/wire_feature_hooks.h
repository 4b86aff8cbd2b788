#pragma once

namespace qv {

class ImDatabase;
class WsClient;

// Fills ConversationBriefsHook with the store's operations,
// replacing each record whole. Part of wireSdk.
void wireFeatureHooks(WsClient* ws, ImDatabase* db);

}  // namespace qv
