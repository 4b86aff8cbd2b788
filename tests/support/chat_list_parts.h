#pragma once

// What a list controller under test is made over: the no-op services until
// the test sets its own, and the real ones over a test's client and store.

#include <memory>

#include "core/net/api_client.h"
#include "data/db/im_database.h"
#include "im/api/connection_groups.h"
#include "im/api/database_conversation_store.h"
#include "im/api/database_message_store.h"
#include "im/api/ws_chat_transport.h"
#include "im/api/ws_conversation_commands.h"
#include "im/conversations/chat_list_controller.h"

namespace qv::test {

struct ChatListParts {
    std::shared_ptr<ChatTransport> transport = std::make_shared<NoChatTransport>();
    std::shared_ptr<MessageStore> messages = std::make_shared<NoMessageStore>();
    ConversationAccess conversations{std::make_shared<NoConversationStore>(),
                                     std::make_shared<NoConversationCommands>()};
    std::shared_ptr<GroupChannel> groups = std::make_shared<NoGroupChannel>();
    // None: the list's items are the rows of conversations.store.
    std::shared_ptr<ChatListStore> store;
    std::shared_ptr<ConversationDeletion> deletion = std::make_shared<NoConversationDeletion>();
    std::shared_ptr<SignedInUserId> userId = std::make_shared<NoSignedInUserId>();

    std::unique_ptr<ChatListController> make() const {
        return std::make_unique<ChatListController>(transport, messages, conversations, groups, store, deletion,
                                                    userId);
    }

    // As the application wires a list over its client and store (either may
    // be missing: then that side is the no-op one); deletions go to the
    // shared REST client.
    static ChatListParts over(WsClient* client, ImDatabase* db) {
        ChatListParts parts;
        if (client) {
            parts.transport = std::make_shared<WsChatTransport>(*client);
            parts.conversations.commands = std::make_shared<WsConversationCommands>(*client);
            parts.groups = std::make_shared<ConnectionGroupChannel>(client);
        }
        if (db) {
            parts.messages = std::make_shared<DatabaseMessageStore>(*db);
            parts.conversations.store = std::make_shared<DatabaseConversationStore>(*db);
            parts.store = std::make_shared<DatabaseChatListStore>(*db);
        }
        parts.deletion = std::make_shared<RestConversationDeletion>(ApiClient::instance());
        parts.userId = std::make_shared<ProtectedUserId>();
        return parts;
    }
};

}  // namespace qv::test
