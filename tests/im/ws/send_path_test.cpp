/*
 * Runs the client against a local test server and follows a chat message through the outbox:
 * stored as a row, sent as a frame once authenticated, then removed on an answer or marked failed
 * on a time-out. Time-outs follow the fixture's clock, moved with advance(), while network and
 * database work really runs and is awaited with waitUntil(). The last test checks the frames that
 * the command builders produce, including defaults and omitted fields.
 */
#include "ws_test_support.h"

namespace qv::test {
namespace {

using SendPathTest = WsFixture;

ChatMessageArgs chat(const QString& conversationId, const QString& content) {
    ChatMessageArgs args;
    args.conversationId = conversationId;
    args.content = content;
    return args;
}

QVariantList pending(ImDatabase* db) { return runTask(db->outbox().getPendingMessages()); }

TEST_F(SendPathTest, SentWhileDisconnectedLeavesAfterAuthAndTheAckClearsTheOutbox) {
    auto account = makeAccount("alice");
    // With false the client does not connect yet; the message has to wait until setBaseUrl() below
    // points it at the server.
    WsClient& client = signIn(account, false);
    ImDatabase* db = databases.back().get();
    const QString id = [&] {
        auto args = chat("c1", "hello");
        args.senderId = "me";
        return client.chat().send(args);
    }();
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    ASSERT_TRUE(waitUntil([&] { return pending(db).size() == 1; }));
    const QVariantMap row = pending(db).first().toMap();
    EXPECT_EQ(row.value("client_message_id"), id);
    EXPECT_EQ(row.value("send_status").toInt(), 0);
    const QVariantMap payload =
        QJsonDocument::fromJson(row.value("payload").toString().toUtf8()).object().toVariantMap();
    EXPECT_EQ(payload.value("type"), "chat_message");
    // Unset optional fields are left out of the stored payload instead of being written as null.
    EXPECT_FALSE(payload.contains("mentions"));
    EXPECT_FALSE(payload.contains("replyToMessageId"));
    EXPECT_TRUE(client.outbox().inFlightChatMessages().contains(id));

    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") == 1; }));
    EXPECT_EQ(realtime->framesOfType("chat_message").first().event.value("clientMessageId"), id);
    // An empty outbox alone is not enough: the stored message is read next, so the client's
    // pending writes have to be finished too.
    ASSERT_TRUE(waitUntil([&] { return pending(db).isEmpty() && client.pendingPersistence() == 0; }));
    EXPECT_FALSE(client.outbox().inFlightChatMessages().contains(id));
    const QVariantList stored = runTask(db->messages().queryMessagesBySeq("c1", {}));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().toMap().value("content"), "hello");
}

TEST_F(SendPathTest, NoAckWithin30SecondsMarksTheMessageFailed) {
    auto account = makeAccount("bob");
    WsClient& client = signIn(account);
    ImDatabase* db = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(client));
    // The condition never holds, so this only keeps events running for 50 ms, giving exchanges
    // that follow authentication time to finish before the server stops answering.
    waitUntil([] { return false; }, 50);
    realtime->setSilent(true);
    QVariantMap failure;
    QObject::connect(&client, &WsClient::messageEvent, [&](const QVariantMap& e) {
        if (e.value("type") == "message_send_failed") failure = e;
    });
    const QString id = [&] {
        auto args = chat("c1", "lost");
        args.mentions = QStringList{"7"};
        return client.chat().send(args);
    }();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") == 1; }));
    EXPECT_EQ(realtime->framesOfType("chat_message").first().event.value("mentions").toStringList(), QStringList{"7"});
    // The failure event comes out within advance() itself, so it is checked at once on both sides
    // of the 30 s limit. The row changes through the database and has to be awaited.
    clock.advance(29'999);
    EXPECT_TRUE(failure.isEmpty());
    clock.advance(1);
    ASSERT_FALSE(failure.isEmpty());
    // A timed-out message stays in the outbox with send_status 1, where 0 means still waiting. The
    // isEmpty() check comes first because first() must not be called on an empty list.
    ASSERT_TRUE(waitUntil(
        [&] { return !pending(db).isEmpty() && pending(db).first().toMap().value("send_status").toInt() == 1; }));
    EXPECT_FALSE(client.outbox().inFlightChatMessages().contains(id));
}

// A message written while the client has no connection is not failed by its
// time-out: nobody refused it, and it leaves with the next connection.
TEST_F(SendPathTest, TheTimeOutWithoutAConnectionLeavesTheMessageWaiting) {
    auto account = makeAccount("dora");
    WsClient& client = signIn(account, false);
    ImDatabase* db = databases.back().get();
    QVariantMap failure;
    QObject::connect(&client, &WsClient::messageEvent, [&](const QVariantMap& e) {
        if (e.value("type") == "message_send_failed") failure = e;
    });
    const QString id = client.chat().send(chat("c1", "offline"));
    ASSERT_TRUE(waitUntil([&] { return pending(db).size() == 1; }));
    clock.advance(31'000);
    settle();
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_EQ(pending(db).first().toMap().value("send_status").toInt(), 0);
    // The id stays in flight past its time-out, and the connection made next sends the message
    // without another send() call.
    EXPECT_TRUE(client.outbox().inFlightChatMessages().contains(id));

    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return pending(db).isEmpty() && client.outbox().inFlightChatMessages().isEmpty(); }));
    EXPECT_TRUE(failure.isEmpty());
}

TEST_F(SendPathTest, ServerRefusalRemovesTheOutboxRow) {
    auto account = makeAccount("carol");
    WsClient& client = signIn(account);
    ImDatabase* db = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(client));
    // The client does not stop the empty conversation id itself: the frame goes out and the server
    // refuses it. Unlike a time-out, a refusal leaves no failed row behind.
    client.chat().send(chat("", "no conversation"));
    ASSERT_TRUE(waitUntil([&] { return framesOfType("chat_message") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return pending(db).isEmpty() && client.outbox().inFlightChatMessages().isEmpty(); }));
}

TEST_F(SendPathTest, CommandBuildersWriteTheirFields) {
    auto account = makeAccount("dave");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    realtime->clearFrames();
    client.groups().create("G", {"1", "2"});
    client.groupSettings().update("g1");
    // A missing remark is sent as an explicit null, unlike update("g1") above, which leaves unset
    // fields out of its frame.
    client.groupSettings().updateRemark("g1", std::nullopt);
    client.chat().remove("m1");
    client.chat().queryMessages("c1");
    client.chat().queryRecentMessages("c1");
    client.groups().applyJoin("g1");
    // The frames of these commands, in the order they arrived; the client's
    // own requests after authentication can arrive in between.
    const auto ours = [&] {
        // Six types stand for seven commands, since queryMessages() and queryRecentMessages() both
        // send v3_query_messages; the conversation id tells them from the client's own queries.
        static const QStringList kTypes = {"create_group",   "group_update",      "group_update_remark",
                                           "message_delete", "v3_query_messages", "group_apply_join"};
        QList<server::RealtimeFrame> out;
        for (const auto& frame : realtime->frames()) {
            const QString type = frame.event.value("type").toString();
            if (kTypes.contains(type) && (type != "v3_query_messages" || frame.event.value("conversationId") == "c1")) {
                out.append(frame);
            }
        }
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return ours().size() >= 7; }));
    const auto f = ours();
    ASSERT_EQ(f.size(), 7);
    EXPECT_EQ(f[0].event, (QVariantMap{{"type", "create_group"},
                                       {"name", "G"},
                                       {"memberIds", QVariantList{"1", "2"}},
                                       {"joinMode", 0},
                                       {"maxMembers", 5000}}));
    EXPECT_EQ(f[1].event, (QVariantMap{{"type", "group_update"}, {"conversationId", "g1"}}));
    EXPECT_TRUE(f[2].event.contains("remark"));
    EXPECT_TRUE(f[2].event.value("remark").isNull());
    EXPECT_EQ(f[3].event.value("forAll"), false);
    // Index 4 is queryMessages(), whose page defaults to 30, and index 5 is queryRecentMessages(),
    // with 100. No starting point was given, so beforeSeqId is absent.
    EXPECT_EQ(f[4].event.value("maxCount").toInt(), 30);
    EXPECT_FALSE(f[4].event.contains("beforeSeqId"));
    EXPECT_EQ(f[4].event.value("descending"), true);
    EXPECT_EQ(f[5].event.value("maxCount").toInt(), 100);
    EXPECT_EQ(f[6].event.value("message"), "");
}

}  // namespace
}  // namespace qv::test
