/*
 * Runs the chat list controller and the REST conversation calls against a local server and
 * compares what the list shows, what the store holds and what the server recorded. The fixture
 * adds an ApiClient with the test account's token and registers the conversation routes; each of
 * its tests then seeds conversations on the server before calling start(). Pins and mutes go
 * through the controller, deletion and history clearing through REST. The last test needs no
 * server and feeds reply bodies straight to the two reply readers.
 */
#include "chat_list_fixture.h"

#include "core/net/api_client.h"
#include "friend_store.h"
#include "routes.h"
#include "im/conversations/conversation_api.h"

namespace qv::test {
namespace {

// The list against the local server's own conversations (no seeded rows
// in the store: everything comes from the server's list).
class ConversationServerTest : public ChatListFixture {
protected:
    // The base SetUp has to run first, because the server, the account and realtime used here are
    // the fixture's.
    void SetUp() override {
        ChatListFixture::SetUp();
        ApiClient::Options options;
        options.http.baseUrl = server->server().apiBaseUrl();
        api = std::make_unique<ApiClient>(options);
        api->setToken(account.token);
        server::registerConversationRoutes(server->server(), *realtime);
    }
    // The base is torn down while api still exists, since the deletion made in serverDeps() was
    // built on *api and may still be in use until then.
    void TearDown() override {
        ChatListFixture::TearDown();
        api.reset();
    }

    // Replaces just the deletion among the fixture's usual parts. Call it after SetUp, as it
    // dereferences api.
    ChatListParts serverDeps() {
        ChatListParts d = deps();
        d.deletion = std::make_shared<RestConversationDeletion>(*api);
        return d;
    }

    std::unique_ptr<ApiClient> api;
};

TEST_F(ConversationServerTest, DemoAccountsSeeAnOrderedListWithPreviewsAndUnreadCounts) {
    const WsAccount other = makeAccount("third");
    realtime->seedDemoConversations(account.userId, peer.userId, other.userId);
    auto& c = start(serverDeps());
    const QString d12 = server::privateConversationId(account.userId, peer.userId);
    const QString d13 = server::privateConversationId(account.userId, other.userId);
    // No wait precedes this, so start() has to return with the server's list already in place. The
    // comparison covers order as well as membership.
    ASSERT_EQ(listedIds(), (QStringList{"grp_demo", d13, d12}));
    const Conversation group = listed("grp_demo");
    EXPECT_EQ(group.type, 1);
    EXPECT_EQ(group.groupName, "演示群");
    EXPECT_EQ(group.lastMessageContent.value_or(QString()), "今晚八点开会");
    EXPECT_EQ(group.unreadCount, 2);
    EXPECT_EQ(listed(d13).lastMessageContent.value_or(QString()), "明天的会议改到下午三点");
    EXPECT_EQ(listed(d13).unreadCount, 1);
    EXPECT_EQ(listed(d12).peerUserId, QString::number(peer.userId));
    EXPECT_EQ(listed(d12).unreadCount, 1);
    EXPECT_EQ(listed(d12).displayName(), "peer");
    (void)c;
}

TEST_F(ConversationServerTest, PinReachesTheServerAndARefusedMuteIsRolledBack) {
    const WsAccount other = makeAccount("third");
    realtime->seedDemoConversations(account.userId, peer.userId, other.userId);
    const QString d12 = server::privateConversationId(account.userId, peer.userId);
    std::vector<QString> toasts;
    auto& c = start(serverDeps());
    QObject::connect(&c, &ChatListController::toastRequested,
                     [&](const QString& t, const QString&) { toasts.push_back(t); });
    c.togglePinned(d12);
    // Read straight after the toggle, so the list has to change before the server replies; the two
    // waits below cover the server and the store.
    EXPECT_EQ(listedIds().first(), d12);
    ASSERT_TRUE(waitUntil([&] { return realtime->settingsOf(account.userId, d12).pinned; }));
    ASSERT_TRUE(waitUntil([&] { return storedRow(d12).value("pinned").toInt() == 1; }));

    realtime->setRefusedSettings({"grp_demo"});
    c.toggleMuted("grp_demo");
    EXPECT_TRUE(listed("grp_demo").muted);
    // The toast marks that the refusal has come back. The mute has to be undone in the list by
    // then, while the stored row may follow later and gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_FALSE(listed("grp_demo").muted);
    ASSERT_TRUE(waitUntil([&] { return storedRow("grp_demo").value("muted").toInt() == 0; }));
    EXPECT_FALSE(realtime->settingsOf(account.userId, "grp_demo").muted);
    EXPECT_TRUE(listed(d12).pinned);  // the confirmed pin stays
}

TEST_F(ConversationServerTest, DeleteGoesThroughRestAndAnUnknownConversationIsRefused) {
    const WsAccount other = makeAccount("third");
    realtime->seedDemoConversations(account.userId, peer.userId, other.userId);
    const QString d13 = server::privateConversationId(account.userId, other.userId);
    auto& c = start(serverDeps());
    EXPECT_TRUE(runTask(c.deleteConversation(d13)));
    EXPECT_TRUE(realtime->settingsOf(account.userId, d13).deleted);
    EXPECT_TRUE(storedRow(d13).isEmpty());
    // The server's next list no longer has it.
    c.loadConversations();
    ASSERT_TRUE(waitUntil([&] { return !c.isSyncing(); }));
    EXPECT_EQ(indexOfConversation(c.chats(), d13), -1);

    // An HTTP refusal comes back as a map with success false and the status code, not as an
    // exception.
    const QVariantMap refused = runTask(deleteConversationOnServer(*api, "nobody's"));
    EXPECT_FALSE(refused.value("success").toBool());
    EXPECT_EQ(refused.value("statusCode").toInt(), 404);
}

TEST_F(ConversationServerTest, PagesOfTwentyUntilTheServerHasNoMore) {
    realtime->seedBulkConversations(account.userId, 25, 1);
    auto& c = start(serverDeps());
    c.loadConversations();
    ASSERT_TRUE(waitUntil([&] { return !c.isSyncing(); }));
    // The first page of 20 says more exist.
    EXPECT_TRUE(c.hasMore());
    EXPECT_GE(c.chats().size(), 20);
    // The second page brings the remaining 25 - 20 = 5, after which hasMore() has to turn false.
    c.loadMoreConversations();
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingMore(); }));
    EXPECT_EQ(c.chats().size(), 25);
    EXPECT_FALSE(c.hasMore());
}

TEST_F(ConversationServerTest, ClearHistoryAnswersTheServersBoundaryAndARefusalIsAFailure) {
    const WsAccount other = makeAccount("third");
    realtime->seedDemoConversations(account.userId, peer.userId, other.userId);
    const QString d12 = server::privateConversationId(account.userId, peer.userId);
    const qint64 maxSeq = realtime->storedMessages(d12).last().toMap().value("seqId").toLongLong();
    // A missing seqId would also read as 0, and the boundary checks below could then pass by
    // comparing 0 with 0.
    ASSERT_GT(maxSeq, 0);
    const QVariantMap cleared = runTask(clearHistoryOnServer(*api, d12));
    EXPECT_TRUE(cleared.value("success").toBool());
    EXPECT_EQ(cleared.value("hiddenBeforeSeqId").toLongLong(), maxSeq);
    EXPECT_TRUE(cleared.value("isFriend").toBool());
    EXPECT_FALSE(cleared.value("deleted").toBool());
    EXPECT_EQ(realtime->settingsOf(account.userId, d12).hiddenBeforeSeq, maxSeq);

    server::FaultRule refuse;
    refuse.pathPrefix = QStringLiteral("/appserver/api/conversation/");
    refuse.refuseStatus = 500;
    // The rule goes by path prefix, so it is lifted before the last call of this test, which
    // expects the server's own 404 and not this 500.
    server->server().control().addFault(refuse);
    const QVariantMap refused = runTask(clearHistoryOnServer(*api, d12));
    EXPECT_FALSE(refused.value("success").toBool());
    EXPECT_EQ(refused.value("statusCode").toInt(), 500);
    server->server().control().clearFaults();

    // What was cleared no longer comes back with a sync or a history page
    // from the start; what came after it does.
    realtime->appendMessage(d12, peer.userId, QStringLiteral("清空之后"));
    start(serverDeps());
    // Two ways to fetch old messages again: a history query for up to 50 and a sync from sequence
    // 0. Either could bring the cleared ones back if the server ignored the boundary.
    client->sendMap({{"type", "v3_query_messages"}, {"conversationId", d12}, {"maxCount", 50}});
    ASSERT_TRUE(client->repair().sendV3SyncRequest(d12, 0));
    auto storedContents = [&] {
        QStringList out;
        for (const QVariant& m : runTask(db->messages().queryMessagesBySeq(d12)))
            out << m.toMap().value("content").toString();
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return !storedContents().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return framesOfType("v3_sync") > 0 && framesOfType("v3_query_messages") > 0; }));
    EXPECT_EQ(storedContents(), (QStringList{"清空之后"}));

    const QVariantMap stranger = runTask(clearHistoryOnServer(*api, "nobody's"));
    EXPECT_FALSE(stranger.value("success").toBool());
    EXPECT_EQ(stranger.value("statusCode").toInt(), 404);
}

TEST(ConversationReply, UnreadableRepliesAreFailures) {
    struct Case {
        QVariant body;
        bool success;
    };
    // Success needs a boolean true: the string "true" fails, and so does data that is present but
    // not a map. Absent data is accepted. The first two entries are also used by position below.
    const QList<Case> cases{
        {QVariantMap{{"success", true}, {"data", QVariantMap{{"deleted", true}, {"hiddenBeforeSeqId", "12"}}}}, true},
        {QVariantMap{{"success", true}}, true},
        {QVariantMap{{"success", true}, {"data", QString("oops")}}, false},
        {QVariantMap{{"success", "true"}}, false},
        {QVariantMap{{"success", false}, {"message", "no"}}, false},
        {QString("<html>"), false},
        {QVariant(), false},
    };
    // Both endpoints read their replies alike.
    for (auto read : {&readDeleteConversationReply, &readClearHistoryReply}) {
        for (const Case& c : cases) {
            const QVariantMap r = read(c.body);
            EXPECT_EQ(r.value("success").toBool(), c.success) << c.body.toString().toStdString();
            if (!c.success) {
                EXPECT_TRUE(r.contains("message"));
            }
        }
        // A numeric string is converted, "12" to 12, and an absent boundary reads as 0.
        EXPECT_EQ(read(cases[0].body).value("hiddenBeforeSeqId").toLongLong(), 12);
        EXPECT_EQ(read(cases[1].body).value("hiddenBeforeSeqId").toLongLong(), 0);
    }
}

}  // namespace
}  // namespace qv::test
