#include "im/api/database_conversation_store.h"
#include "im/api/database_message_store.h"
#include "im/api/session_connection.h"
#include "im/api/ws_conversation_commands.h"
#include "im/api/ws_chat_transport.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

// The connection and the store as the features reach them, and the null
// ones a path without a session runs on.
class ClientAndStoreAdaptersTest : public WsFixture {};

TEST_F(ClientAndStoreAdaptersTest, TheNullOnesAnswerHarmlessly) {
    NoChatTransport transport;
    NoMessageStore store;
    EXPECT_FALSE(transport.isConnected());
    EXPECT_FALSE(transport.isAuthenticated());
    EXPECT_TRUE(runTask(store.getMaxSeqIds()).isEmpty());
    EXPECT_EQ(transport.claimBackgroundPage("c", 5, "x", 200), ChatPagingClaimResult::invalid);
    QObject ctx;
    EXPECT_FALSE(transport.messageEvents(&ctx, [](QVariantMap) {}));
    EXPECT_FALSE(transport.getActiveConversationId().has_value());
    transport.sendJson("{}");

    NoConversationStore conv;
    EXPECT_EQ(runTask(conv.getClearedBeforeSeqId("c")), 0);
    EXPECT_TRUE(runTask(conv.getPeerRemarks({"1"})).isEmpty());
    EXPECT_FALSE(runTask(conv.getConversation("c")).has_value());
}

TEST_F(ClientAndStoreAdaptersTest, TheyReachTheClientAndTheStore) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account);
    ImDatabase* db = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(client));

    WsChatTransport first(client);
    WsChatTransport second(client);
    DatabaseMessageStore store(*db);
    EXPECT_TRUE(first.isAuthenticated());
    QObject ctx;
    int a = 0, b = 0;
    // Only the pushed event counts: the list answer of the sequence that
    // followed the authentication may still arrive on the same stream.
    first.messageEvents(&ctx, [&](QVariantMap e) { a += e.value("type") == "profile_updated"; });
    second.messageEvents(&ctx, [&](QVariantMap e) { b += e.value("type") == "profile_updated"; });
    realtime->pushEvent(account.userId, {{"type", "profile_updated"}, {"data", QVariantMap{}}});
    ASSERT_TRUE(waitUntil([&] { return a == 1 && b == 1; }));

    first.setActiveConversationId(QString("c1"));
    EXPECT_EQ(client.activeConversationId().value_or(""), "c1");
    first.setActiveConversationId(std::nullopt);
    EXPECT_FALSE(second.getActiveConversationId().has_value());

    const ConversationAccess conv{std::make_shared<DatabaseConversationStore>(*db),
                                  std::make_shared<WsConversationCommands>(client)};
    runTask(conv.store->mergeConversationList(
        {QVariantMap{{"id", "c1"}, {"type", 0}}, QVariantMap{{"id", "p1"}, {"type", 0}}}));
    runTask(store.saveDraft("c1", "draft"));
    EXPECT_EQ(runTask(store.getDraft("c1")).value_or(""), "draft");

    // A peer remark set to the empty text is stored as null and sent as null.
    realtime->clearFrames();
    runTask(setPeerRemark(conv, "p1", ""));
    ASSERT_TRUE(waitUntil([&] { return framesOfType("set_conversation_peer_remark") == 1; }));
    const QVariantMap sent = realtime->framesOfType("set_conversation_peer_remark").first().event;
    EXPECT_TRUE(sent.contains("remark"));
    EXPECT_TRUE(sent.value("remark").isNull());
    EXPECT_FALSE(runTask(conv.store->getPeerRemark("p1")).has_value());

    // Connection control: disconnect shuts, reset plus connect opens again.
    WsSessionConnection control(client);
    control.disconnect();
    EXPECT_FALSE(client.isConnected());
    control.reset();
    runTask(control.connect(std::nullopt));
    ASSERT_TRUE(waitAuthenticated(client));
}

}  // namespace
}  // namespace qv::test
