#pragma once

#include "im/api/database_conversation_store.h"
#include "im/api/database_message_store.h"
#include "im/api/ws_chat_transport.h"
#include "im/conversations/chat_list_controller.h"
#include "support/chat_list_parts.h"
#include "support/fake_chat_list_store.h"
#include "support/fake_chat_transport.h"
#include "support/fake_conversation_deletion.h"
#include "support/fake_signed_in_user_id.h"
#include "ws_test_support.h"
#include "support/copied.h"

namespace qv::test {

// A signed-in client on the local server with its own store file, the SDK
// facades bound to both, and a list controller on top. The REST deletion is
// a recorded stand-in whose answer the test chooses.
class ChatListFixture : public WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        account = makeAccount("lister");
        peer = makeAccount("peer");
        client = &signIn(account);
        // Counted from before the connection opens: the pending flag alone
        // is clear both before the authentication and after its release.
        int authSignals = 0;
        const QMetaObject::Connection counting =
            QObject::connect(client, &WsClient::authSuccessSignal, client, [&authSignals] { ++authSignals; });
        ASSERT_TRUE(waitAuthenticated(*client));
        db = databases.back().get();
        // The connection's start-up (list answer, auth signal) is over
        // before a controller exists, so tests see only their own events.
        ASSERT_TRUE(waitUntil([&] { return authSignals > 0 && client->pendingPersistence() == 0; }));
        QObject::disconnect(counting);
        realtime->clearFrames();
    }

    void TearDown() override {
        // Every task the controller and the client started ends before the
        // store closes.
        if (controller) {
            controller->dispose();
            clock.advance(ChatListController::kBatchSyncSpacingMs);  // ends a paused batch sync
            EXPECT_TRUE(
                waitUntil([&] { return controller->tasksInFlight() == 0 && client->pendingPersistence() == 0; }));
        }
        controller.reset();
        // A prefetch of the authentication may be pausing between its
        // batches: once disconnected, each ends at its next step.
        if (client) {
            client->disconnect();
            clock.advance(HistoryPager::kPrefetchSpacingMs);
            waitUntil([&] { return client->pendingPersistence() == 0; }, 100);
        }
        WsFixture::TearDown();
    }

    // The conversations table of the test's store.
    std::shared_ptr<ConversationStore> conversations() const {
        return std::make_shared<DatabaseConversationStore>(*db);
    }

    ChatListParts deps() {
        ChatListParts d = ChatListParts::over(client, db);
        auto me = std::make_shared<FakeSignedInUserId>();
        me->id = QString::number(account.userId);
        d.userId = me;
        d.deletion = std::make_shared<FakeConversationDeletion>([this](QString id) -> QCoro::Task<QVariantMap> {
            deleteCalls.append(id);
            co_return test::copied(deleteAnswer);
        });
        return d;
    }

    // A controller whose cold start has finished; when quiet, also its
    // first list request has been answered, stored and re-read.
    ChatListController& start(std::optional<ChatListParts> custom = std::nullopt, bool quiet = true) {
        controller = (custom ? *custom : deps()).make();
        controller->init();
        EXPECT_TRUE(waitUntil([&] { return !controller->isLoading() && !controller->myUserId().isEmpty(); }));
        if (quiet) {
            EXPECT_TRUE(waitUntil([&] {
                return !controller->isSyncing() && controller->tasksInFlight() == 0 &&
                       client->pendingPersistence() == 0;
            }));
        }
        return *controller;
    }

    // Conversation rows as the server's list would bring them.
    void seedRows(const QVariantList& rows) { runTask(db->conversations().mergeConversationList(rows)); }

    QStringList listedIds() const {
        QStringList out;
        for (const auto& c : controller->chats()) out.append(c.id);
        return out;
    }

    Conversation listed(const QString& id) const {
        const int at = indexOfConversation(controller->chats(), id);
        return at < 0 ? Conversation() : controller->chats()[at];
    }

    QVariantMap storedRow(const QString& id) {
        return runTask(db->conversations().getConversation(id)).value_or(QVariantMap());
    }

    // Every frame the client sent before this call has reached the server.
    void settle() {
        const int before = framesOfType("typing_status");
        client->chat().sendTypingStatus("marker");
        ASSERT_TRUE(waitUntil([&] { return framesOfType("typing_status") > before; }));
    }

    WsAccount account;
    WsAccount peer;
    WsClient* client = nullptr;
    ImDatabase* db = nullptr;
    std::unique_ptr<ChatListController> controller;
    QStringList deleteCalls;
    QVariantMap deleteAnswer{{"success", true}, {"isFriend", true}, {"deleted", true}};
};

}  // namespace qv::test
