#pragma once

#include "im/api/conversation_store.h"

namespace qv {

class WsClient;

// The settings commands, sent on a client's connection.
class WsConversationCommands final : public ConversationCommands {
public:
    explicit WsConversationCommands(WsClient& ws) : ws_(ws) {}

    void sendJson(QString text) override;
    // Nothing else keeps a copy of the remark on this platform.
    void afterPeerRemarkChanged() override {}

private:
    WsClient& ws_;
};

}  // namespace qv
