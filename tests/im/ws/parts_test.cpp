// The parts of the client driven alone, on a fake connection: what each puts
// on the connection, and when, is decided by the part, not by the socket.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "core/base/clock.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "fake_session.h"
#include "im/ws/history_pager.h"
#include "im/ws/inbound_persistence.h"
#include "im/ws/sync_repair.h"
#include "im/ws/ws_outbox.h"
#include "support/client_process_fixture.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

class PartsTest : public ClientProcessFixture {
protected:
    void SetUp() override {
        ClientProcessFixture::SetUp();
        db = std::make_unique<ImDatabase>();
        runTask(db->switchUser(QStringLiteral("1")));
    }
    void TearDown() override {
        db.reset();
        ClientProcessFixture::TearDown();
    }

    QVariantList outboxRows() { return runTask(db->outbox().getPendingMessages()); }

    std::unique_ptr<ImDatabase> db;
    FakeSession session;
};

ChatMessageArgs chat(const QString& content) {
    ChatMessageArgs args;
    args.conversationId = QStringLiteral("c1");
    args.content = content;
    return args;
}

int chatFramesFor(const FakeSession& session, const QString& clientMessageId) {
    int n = 0;
    for (const auto& f : session.frames) {
        if (f.raw && f.command.value("type") == "chat_message" &&
            f.command.value("clientMessageId") == clientMessageId) {
            ++n;
        }
    }
    return n;
}

// Written while the sign-in is pending, a message waits for the replay of
// that connection; the replay puts it on each connection once.
TEST_F(PartsTest, OutboxHoldsAMessageUntilTheReplayAndSendsItOncePerConnection) {
    WsOutbox outbox(session, db.get());
    session.authenticated = false;
    const QString id = outbox.sendChatMessage(chat("hello"));
    ASSERT_TRUE(waitUntil([&] { return outboxRows().size() == 1; }));
    EXPECT_EQ(chatFramesFor(session, id), 0);

    session.authenticated = true;
    runTask(outbox.flushPendingOutbox());
    EXPECT_EQ(chatFramesFor(session, id), 1);
    runTask(outbox.flushPendingOutbox());
    EXPECT_EQ(chatFramesFor(session, id), 1);

    session.generation += 1;
    runTask(outbox.flushPendingOutbox());
    EXPECT_EQ(chatFramesFor(session, id), 2);
}

// A message that timed out on a connection that then went silent may have
// reached the server: it waits for the next replay instead of staying
// failed. Once a frame came back after it, the time-out was the server's
// answer.
TEST_F(PartsTest, OutboxRevivesATimedOutMessageOnlyWhenNothingCameBackAfterIt) {
    for (const bool inboundAfterWrite : {false, true}) {
        SCOPED_TRACE(inboundAfterWrite);
        WsOutbox outbox(session, db.get());
        QList<QVariantMap> failures;
        QObject::connect(&outbox, &WsOutbox::sendFailed, [&](const QVariantMap& e) { failures.append(e); });
        runTask(outbox.flushPendingOutbox());  // the sign-in's replay opens the connection to new messages
        const QString id = outbox.sendChatMessage(chat("lost"));
        ASSERT_TRUE(waitUntil([&] { return chatFramesFor(session, id) == 1; }));
        if (inboundAfterWrite) {
            outbox.noteInboundEvent();
        }
        clock.advance(WsOutbox::kSendTimeoutMs);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures.first().value("data").toMap().value("code"), "timeout");
        EXPECT_FALSE(outbox.hasSendTimeout(id));
        ASSERT_TRUE(waitUntil([&] {
            const QVariantList rows = outboxRows();
            return rows.size() == 1 && rows.first().toMap().value("send_status").toInt() == 1;
        }));

        const QStringList unconfirmed = outbox.takeUnconfirmed(session.generation);
        EXPECT_EQ(unconfirmed.contains(id), !inboundAfterWrite);
        const int expectedStatus = inboundAfterWrite ? 1 : 0;
        EXPECT_TRUE(
            waitUntil([&] { return outboxRows().first().toMap().value("send_status").toInt() == expectedStatus; }));
        runTask(db->outbox().deletePendingMessage(id));
    }
}

// A gap is asked for at once: a small one as the sync after the last seq
// held, a large one as pages back from the seq that arrived.
TEST_F(PartsTest, RepairAsksForAGapByItsSize) {
    struct Case {
        qint64 arrived;
        QString expectType;  // empty: nothing asked
        QString cursorKey;
        qint64 cursor;
    };
    const QList<Case> cases{
        {6, {}, {}, 0},
        {10, "v3_sync", "afterSeqId", 5},
        {56, "v3_sync", "afterSeqId", 5},
        {57, "v3_query_messages", "beforeSeqId", 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrived);
        SyncRepair repair(session, db.get());
        session.frames.clear();
        repair.noteMessageSeq("c1", 5);
        repair.noteMessageSeq("c1", c.arrived);
        if (c.expectType.isEmpty()) {
            EXPECT_TRUE(session.frames.isEmpty());
            continue;
        }
        ASSERT_EQ(session.frames.size(), 1);
        const QVariantMap frame = session.frames.first().command;
        EXPECT_EQ(frame.value("type"), c.expectType);
        EXPECT_EQ(frame.value("conversationId"), "c1");
        EXPECT_EQ(frame.value(c.cursorKey).toLongLong(), c.cursor);
        EXPECT_EQ(repair.seqTracker().lastSeq("c1"), c.arrived);
    }
}

// The prefetch's batches belong to the connection they started on: a new
// connection between two batches ends it.
TEST_F(PartsTest, PrefetchStopsWhenTheConnectionChangesBetweenBatches) {
    QVariantList unread;
    for (int i = 0; i < HistoryPager::kPrefetchBatchSize + 5; ++i) {
        unread.append(QVariantMap{{"id", QStringLiteral("c%1").arg(i)}, {"unreadCount", 1}});
    }
    for (const bool reconnected : {false, true}) {
        SCOPED_TRACE(reconnected);
        HistoryPager pager(session, db.get());
        session.frames.clear();
        bool done = false;
        auto run = [](HistoryPager* p, QVariantList list, bool* finished) -> QCoro::Task<void> {
            co_await p->prefetchConversationsBatch(std::move(list));
            *finished = true;
        };
        auto task = run(&pager, unread, &done);
        ASSERT_TRUE(waitUntil([&] { return session.framesOfType("v3_batch_sync").size() == 1; }));
        if (reconnected) {
            session.generation += 1;
        }
        clock.advance(HistoryPager::kPrefetchSpacingMs);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        const auto batches = session.framesOfType("v3_batch_sync");
        ASSERT_EQ(batches.size(), reconnected ? 1 : 2);
        EXPECT_EQ(batches.first().value("conversations").toList().size(), HistoryPager::kPrefetchBatchSize);
    }
}

// The list answer moves the incremental cursor, to the newest server time it
// carries, only for the sign-in that waits for it; any other answer (a
// refresh) leaves the cursor to that sign-in.
TEST_F(PartsTest, ConversationListMovesTheCursorOnlyForAWaitingSignIn) {
    const QVariantMap answer{
        {"type", "v3_conversation_list_response"},
        {"serverTime", 1'000},
        {"data", QVariantList{QVariantMap{{"id", "c1"}, {"type", 0}, {"updatedAt", 3'000}},
                              QVariantMap{{"id", "c2"}, {"type", 0}, {"lastMessageTime", 2'000}}}}};
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting);
        runTask(db->conversations().setConversationSyncTimestamp(0));
        SyncRepair repair(session, db.get());
        HistoryPager pager(session, db.get());
        RemovedConversationRegistry removed([this] { return db->currentUserId(); });
        InboundPersistence persistence(session, repair, pager, db.get(), &removed);
        session.authPending = waiting;
        session.releasedFor.clear();
        runTask(persistence.persistInboundEvent(answer.value("type").toString(), answer));
        EXPECT_TRUE(runTask(db->conversations().getConversation("c2")).has_value());
        EXPECT_EQ(runTask(db->conversations().getConversationSyncTimestamp()), waiting ? 3'000 : 0);
        EXPECT_EQ(session.releasedFor, waiting ? QStringList{"conversation_response"} : QStringList{});
    }
}

}  // namespace
}  // namespace qv::test
