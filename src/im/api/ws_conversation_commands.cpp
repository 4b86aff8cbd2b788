/*
 * Sends the prepared settings text unchanged through the referenced WsClient.
 */
#include "im/api/ws_conversation_commands.h"

#include "im/ws/ws_client.h"

namespace qv {

void WsConversationCommands::sendJson(QString text) { ws_.send(text); }

}  // namespace qv
