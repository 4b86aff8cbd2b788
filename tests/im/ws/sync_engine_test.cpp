#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QThread>

#include "data/db/db_handle.h"
#include "data/db/resync_marker_store.h"
#include "data/db/sqlite_connection.h"
#include "im/ws/private_sync_queue.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

QCoro::Task<void> execSql(ImDatabase* store, QString sql, QVariantList params) {
    auto handle = co_await store->getDatabase();
    auto job = [sql, params](db::SqliteConnection& c) { c.execute(sql, params); };
    co_await handle->run(std::move(job));
}

QCoro::Task<QVariantList> querySql(ImDatabase* store, QString sql) {
    auto handle = co_await store->getDatabase();
    auto job = [sql](db::SqliteConnection& c) { return c.query(sql, {}); };
    co_return co_await handle->run(std::move(job));
}

QStringList typesOf(const QList<QVariantMap>& frames) {
    QStringList out;
    for (const QVariantMap& f : frames) {
        out.append(f.value("type").toString());
    }
    return out;
}

class SyncEngineTest : public WsFixture {
protected:
    // Store writes still running would outlive their store.
    void TearDown() override {
        for (auto& c : clients) c->disconnect();
        auto idle = [&] {
            for (auto& c : clients) {
                if (c->pendingPersistence() != 0) return false;
            }
            return true;
        };
        drive(idle, 100, 100);
        WsFixture::TearDown();
    }

    // A client of the account with its own store, not connected yet.
    WsClient& prepare(const WsAccount& account) {
        WsClient& client = signInAs(account);
        QObject::connect(&client, &WsClient::authSuccessSignal, &client, [this, &client] { ready[&client] += 1; });
        return client;
    }
    void start(WsClient& client) { client.setBaseUrl(realtime->url()); }
    WsClient& connectAs(const WsAccount& account) {
        WsClient& client = prepare(account);
        start(client);
        return client;
    }
    ImDatabase* storeOf(WsClient& client) {
        for (size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].get() == &client) return databases[i].get();
        }
        return nullptr;
    }
    bool waitReady(WsClient& client, int times = 1) {
        return waitUntil([&] { return ready[&client] >= times; });
    }
    // Moves the manual clock on in steps, letting the loop run for up to
    // settleMs of real time after each, so that answers and store writes a
    // step set off can land before the next step's timers fire.
    bool drive(const std::function<bool()>& done, qint64 stepMs = 100, int maxSteps = 3000, int settleMs = 3) {
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return true;
            clock.advance(stepMs);
            waitUntil(done, settleMs);
        }
        return done();
    }
    QString directConversation(const WsAccount& a, const WsAccount& b) {
        const QString conv = QStringLiteral("p_%1_%2").arg(a.userId).arg(b.userId);
        realtime->setConversationMembers(conv, {a.userId, b.userId});
        return conv;
    }
    void sql(ImDatabase* store, const QString& statement, const QVariantList& params = {}) {
        runTask(execSql(store, statement, params));
    }
    qint64 cell(ImDatabase* store, const QString& query) {
        const QVariantList rows = runTask(querySql(store, query));
        return rows.isEmpty() ? -1 : rows.first().toMap().first().toLongLong();
    }

    std::map<WsClient*, int> ready;
};

// The first login reports the read points in chunks before it asks for the
// whole list; the next authentication asks only for what changed after the
// server time of the last stored answer, also when the client's clock runs
// a day ahead of the server's.
TEST_F(SyncEngineTest, FirstLoginOrderThenIncrementalListFromTheServersTime) {
    const auto alice = makeAccount("alice");
    const auto bob = makeAccount("bob");
    const qint64 realNow = QDateTime::currentMSecsSinceEpoch();
    clock.setNowMs(realNow + 86'400'000);
    WsClient& client = prepare(bob);
    ImDatabase* store = storeOf(client);
    for (int i = 0; i < 120; ++i) {
        sql(store, "INSERT INTO conversations (id, type, my_device_read_seq_id) VALUES (?, 0, ?)",
            {QStringLiteral("old-%1").arg(i), i + 1});
    }
    start(client);
    ASSERT_TRUE(waitReady(client));

    const QList<int> connections = realtime->connectionsOf(bob.userId);
    ASSERT_EQ(connections.size(), 1);
    const QList<QVariantMap> first = realtime->framesOfConnection(connections[0]);
    ASSERT_GE(first.size(), 5);
    EXPECT_EQ(typesOf(first.mid(0, 5)),
              (QStringList{"getUserInfo", "batch_update_read_points", "batch_update_read_points",
                           "batch_update_read_points", "v3_conversation_list"}));
    QList<int> chunkSizes;
    QSet<QString> reported;
    for (int i = 1; i <= 3; ++i) {
        const QVariantList points = first[i].value("points").toList();
        chunkSizes.append(static_cast<int>(points.size()));
        for (const QVariant& p : points) reported.insert(p.toMap().value("conversationId").toString());
    }
    EXPECT_EQ(chunkSizes, (QList<int>{50, 50, 20}));
    EXPECT_EQ(reported.size(), 120);
    EXPECT_EQ(first[4].value("limit").toInt(), 100);
    EXPECT_FALSE(first[4].contains("afterTimestamp"));

    const qint64 cursor = runTask(store->conversations().getConversationSyncTimestamp());
    EXPECT_GE(cursor, realNow);
    EXPECT_LT(cursor, realNow + 60'000);  // the server's time, not the client's

    // A message arrives while the client is away; the incremental request
    // must still see its conversation.
    realtime->dropUser(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !client.isConnected(); }));
    QThread::msleep(2);
    const QString conv = directConversation(alice, bob);
    realtime->appendMessage(conv, alice.userId, "while away");
    // The manual clock is driven only until the new socket is authenticated.
    // Driving it on while the answer is still on its way would reach the
    // 8 s fallback first, and the client takes its cursor only from an
    // answer it still waits for.
    ASSERT_TRUE(
        drive([&] { return realtime->connectionsOf(bob.userId).size() == 2 && client.isAuthenticated(); }, 500, 40));
    ConsoleCapture console;
    ASSERT_TRUE(waitReady(client, 2));
    EXPECT_TRUE(console.contains(QStringLiteral("Released pending authSuccess signal: conversation_response")));
    const QList<int> again = realtime->connectionsOf(bob.userId);
    ASSERT_EQ(again.size(), 2);
    QVariantMap request;
    for (const QVariantMap& f : realtime->framesOfConnection(again[1])) {
        if (f.value("type").toString().startsWith("v3_conversation")) {
            request = f;
            break;
        }
    }
    EXPECT_EQ(request.value("type").toString(), QStringLiteral("v3_conversation_sync"))
        << typesOf(realtime->framesOfConnection(again[1])).join(",").toStdString();
    EXPECT_EQ(request.value("afterTimestamp").toLongLong(), cursor);
    ASSERT_TRUE(drive([&] { return runTask(store->conversations().getConversation(conv)).has_value(); }, 100, 100));
    const auto row = runTask(store->conversations().getConversation(conv));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value("last_message_content").toString(), QStringLiteral("while away"));
    // The answer's rows and then its cursor are written before the signal.
    EXPECT_GT(runTask(store->conversations().getConversationSyncTimestamp()), cursor);
}

// Seq holes in pushed messages: a small one is asked for after the last
// seq seen, a large one as the newest page of history before it; late and
// first seqs ask for nothing, and every message is acknowledged.
TEST_F(SyncEngineTest, PushedSeqHolesRequestTheMissingRange) {
    const auto bob = makeAccount("bob");
    WsClient& client = connectAs(bob);
    ASSERT_TRUE(waitReady(client));
    realtime->clearFrames();
    auto push = [&](qint64 seq) {
        realtime->pushEvent(bob.userId, {{"type", "new_message"},
                                         {"data", QVariantMap{{"id", QStringLiteral("m%1").arg(seq)},
                                                              {"conversationId", "c"},
                                                              {"senderId", "9"},
                                                              {"content", "x"},
                                                              {"seqId", seq},
                                                              {"createdAt", 1000 + seq}}}});
    };
    for (qint64 seq : {10, 15, 12, 80}) {
        push(seq);
        ASSERT_TRUE(waitUntil([&] { return client.repair().seqTracker().lastSeq("c") >= seq || seq == 12; }));
    }
    ASSERT_TRUE(waitUntil([&] { return framesOfType("v3_query_messages") == 1; }));
    const auto syncs = realtime->framesOfType("v3_sync");
    ASSERT_EQ(syncs.size(), 1);
    EXPECT_EQ(syncs[0].event.value("afterSeqId").toLongLong(), 10);
    EXPECT_FALSE(syncs[0].event.contains("limit"));
    const QVariantMap query = realtime->framesOfType("v3_query_messages")[0].event;
    EXPECT_EQ(query.value("beforeSeqId").toLongLong(), 80);
    EXPECT_EQ(query.value("maxCount").toInt(), 50);
    EXPECT_TRUE(query.value("descending").toBool());
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("batch_ack") == 1; }));
    EXPECT_EQ(realtime->framesOfType("batch_ack")[0].event.value("acks").toList().size(), 4);

    // The tracker is reseeded from the store at the next authentication.
    ASSERT_TRUE(waitUntil([&] { return client.pendingPersistence() == 0; }));
    realtime->dropUser(bob.userId);
    ASSERT_TRUE(drive([&] { return ready[&client] >= 2; }, 500, 40));
    EXPECT_EQ(client.repair().seqTracker().lastSeq("c"), 80);
}

// The list answer shows which conversations have more on the server than
// the store: each of them is synced from its newest stored message. One that
// is up to date, or has no stored message to continue from, is not.
TEST_F(SyncEngineTest, ListAnswerSyncsTheConversationsBehindTheStore) {
    const auto bob = makeAccount("bob");
    WsClient& client = prepare(bob);
    ImDatabase* store = storeOf(client);
    const QStringList behind{"behind_a", "behind_b"};
    QVariantList localMessages;
    qint64 peer = 200'000;
    for (const QString& conv : behind + QStringList{"current", "empty"}) {
        realtime->setConversationMembers(conv, {++peer, bob.userId});
        const QVariantMap first = realtime->appendMessage(conv, peer, "one");
        const QVariantMap second = realtime->appendMessage(conv, peer, "two");
        if (conv == "empty") continue;
        localMessages.append(first);
        localMessages.append(second);
        // The current one's row already has the server's newest time.
        const qint64 listed = conv == "current" ? second.value("createdAt").toLongLong() + 1 : 1;
        sql(store, "INSERT INTO conversations (id, type, peer_user_id, last_message_time) VALUES (?, 0, ?, ?)",
            {conv, QString::number(peer), listed});
    }
    runTask(store->messages().upsertMessages(localMessages));
    QThread::msleep(2);
    for (const QString& conv : behind) realtime->appendMessage(conv, 1, "three");
    ConsoleCapture console;
    start(client);
    auto synced = [&] {
        QMap<QString, qint64> after;
        for (const auto& f : realtime->framesOfType("v3_sync")) {
            after.insert(f.event.value("conversationId").toString(), f.event.value("afterSeqId").toLongLong());
        }
        return after;
    };
    ASSERT_TRUE(drive([&] { return synced().size() >= behind.size(); }, 100, 200, 25));
    // Store writes run on the store's thread, not on the manual clock: they
    // get real time, which a loaded machine may need more of.
    ASSERT_TRUE(waitUntil([&] { return client.pendingPersistence() == 0; }));
    EXPECT_EQ(synced(), (QMap<QString, qint64>{{"behind_a", 2}, {"behind_b", 2}}));
    EXPECT_TRUE(console.contains(QStringLiteral("[GapSync] 3 stale conversations, syncing 2")));
}

// Hundreds of one-to-one conversations behind at once: the queue never
// tracks more than its cap, sends one request per 500 ms, and the refused
// conversations keep their resync marks for the next authentication.
TEST_F(SyncEngineTest, ManyStaleConversationsArePacedAndBounded) {
    const auto bob = makeAccount("bob");
    WsClient& client = prepare(bob);
    ImDatabase* store = storeOf(client);
    constexpr int kCount = 300;
    QStringList convs;
    QVariantList localMessages;
    QStringList rowsSql;
    for (int i = 0; i < kCount; ++i) {
        const QString conv = QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0'));
        convs.append(conv);
        const qint64 peer = 100'000 + i;
        realtime->setConversationMembers(conv, {peer, bob.userId});
        localMessages.append(realtime->appendMessage(conv, peer, "one"));
        realtime->appendMessage(conv, peer, "two");
        rowsSql.append(QStringLiteral("('%1', 0, '%2', 1)").arg(conv).arg(peer));
    }
    sql(store, "INSERT INTO conversations (id, type, peer_user_id, last_message_time) VALUES " + rowsSql.join(','));
    runTask(store->messages().upsertMessages(localMessages));
    runTask(store->conversations().setConversationSyncTimestamp(1));
    ImDatabase* live = store;
    // Writes that failed earlier: the resync picks these up.
    PreferencesStore::backend().setStringList(ResyncMarkerStore::keyFor(QString::number(bob.userId)), convs);
    // Unanswered at first, so that the queue fills up.
    realtime->setIgnoredTypes({"v3_sync"});
    start(client);
    int maxTracked = 0;
    auto tracked = [&] {
        const int n = client.repair().hasPrivateSyncQueue() ? client.repair().privateSyncQueue().trackedCount() : 0;
        maxTracked = std::max(maxTracked, n);
        return n;
    };
    auto dirtyCount = [&] { return runTask(client.repair().resyncMarkers().getDirtyConversationIds()).size(); };
    ASSERT_TRUE(drive(
        [&] {
            return tracked() == PrivateSyncQueue::kMaxTracked && dirtyCount() == kCount - PrivateSyncQueue::kMaxTracked;
        },
        40, 5000));
    // The refused conversations keep their marks for the next authentication.
    clock.advance(2000);
    EXPECT_EQ(dirtyCount(), kCount - PrivateSyncQueue::kMaxTracked);
    realtime->setIgnoredTypes({});
    // Each paced step sends a sync whose answer takes a real round trip and
    // a store write: a sanitizer build on a busy machine needs more than a
    // few milliseconds for that, and a clock that runs far ahead of the
    // answers lets the requests time out.
    ASSERT_TRUE(drive([&] { return tracked() == 0 && client.pendingPersistence() == 0; }, 500, 1000, 25));
    EXPECT_EQ(maxTracked, PrivateSyncQueue::kMaxTracked);

    QList<qint64> sendTimes;
    for (const auto& f : realtime->framesOfType("v3_sync")) {
        const QStringList parts = f.event.value("requestId").toString().split('-');
        if (parts.size() == 4) sendTimes.append(parts[2].toLongLong());
    }
    ASSERT_GE(sendTimes.size(), PrivateSyncQueue::kMaxTracked);
    for (int i = 1; i < sendTimes.size(); ++i) {
        EXPECT_GE(sendTimes[i] - sendTimes[i - 1], 500) << "send " << i;
    }
    // Every conversation let in is complete; the others wait with their mark.
    const QSet<QString> stillDirty = runTask(client.repair().resyncMarkers().getDirtyConversationIds());
    EXPECT_GT(stillDirty.size(), 0);
    int complete = 0;
    for (const QString& conv : convs) {
        const qint64 n =
            cell(live, QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = '%1'").arg(conv));
        if (!stillDirty.contains(conv)) {
            EXPECT_EQ(n, 2) << conv.toStdString();
        }
        complete += n == 2 ? 1 : 0;
    }
    EXPECT_EQ(complete, kCount - stillDirty.size());
}

QString chatPayload(const QString& clientId, const QString& conv, const QString& content) {
    return QStringLiteral(
               "{\"type\":\"chat_message\",\"clientMessageId\":\"%1\",\"conversationId\":\"%2\","
               "\"content\":\"%3\",\"contentType\":0}")
        .arg(clientId, conv, content);
}

QStringList chatIds(const QList<QVariantMap>& frames) {
    QStringList out;
    for (const QVariantMap& f : frames) {
        if (f.value("type") == "chat_message") out.append(f.value("clientMessageId").toString());
    }
    return out;
}

// Outbox rows are judged after every authentication: too old, retried too
// often or failed rows are given up; the others go out again in sent_at
// order with one more retry; a resend the server already has reaches the
// peer only once.
TEST_F(SyncEngineTest, OutboxReplayAfterEachAuthentication) {
    const auto alice = makeAccount("alice");
    const auto bob = makeAccount("bob");
    const QString conv = directConversation(alice, bob);
    WsClient& a = prepare(alice);
    ImDatabase* store = storeOf(a);
    struct Row {
        const char* id;
        qint64 ageMs;
        int retries;
        int status;
        bool brokenPayload;
    };
    const Row rows[] = {
        {"late", 10'000, 0, 0, false},  // sent after "early": goes second
        {"retried-twice", 60'000, 2, 0, false}, {"too-old", 301'000, 0, 0, false}, {"failed", 1'000, 0, 1, false},
        {"early", 20'000, 0, 0, false},         {"broken", 5'000, 0, 0, true},
    };
    for (const Row& r : rows) {
        const QString id = QString::fromLatin1(r.id);
        runTask(store->outbox().savePendingMessage(
            id, conv, id, 0, r.brokenPayload ? QStringLiteral("{") : chatPayload(id, conv, id), {}));
        sql(store,
            "UPDATE pending_messages SET sent_at = ?, retry_count = ?, send_status = ? WHERE client_message_id = ?",
            {clock.nowMs() - r.ageMs, r.retries, r.status, id});
    }
    auto outbox = [&] {
        QMap<QString, QPair<int, int>> out;  // id -> (retry_count, send_status)
        for (const QVariant& v : runTask(store->outbox().getPendingMessages())) {
            const QVariantMap m = v.toMap();
            out.insert(m.value("client_message_id").toString(),
                       {m.value("retry_count").toInt(), m.value("send_status").toInt()});
        }
        return out;
    };
    realtime->setIgnoredTypes({"chat_message"});  // no acknowledgements yet
    start(a);
    ASSERT_TRUE(waitReady(a));
    ASSERT_TRUE(waitUntil([&] { return outbox().value("retried-twice").first == 3; }));
    QList<int> connections = realtime->connectionsOf(alice.userId);
    EXPECT_EQ(chatIds(realtime->framesOfConnection(connections.last())),
              (QStringList{"retried-twice", "early", "late"}));
    ASSERT_TRUE(waitUntil([&] { return outbox().value("too-old").second == 1; }));
    QMap<QString, QPair<int, int>> state = outbox();
    EXPECT_EQ(state.value("failed"), qMakePair(0, 1));
    EXPECT_EQ(state.value("broken"), qMakePair(0, 0));
    EXPECT_EQ(state.value("early"), qMakePair(1, 0));

    // Next authentication: the third try was the last.
    realtime->dropUser(alice.userId);
    ASSERT_TRUE(drive([&] { return ready[&a] >= 2; }, 500, 40));
    connections = realtime->connectionsOf(alice.userId);
    EXPECT_EQ(chatIds(realtime->framesOfConnection(connections.last())), (QStringList{"early", "late"}));
    ASSERT_TRUE(waitUntil([&] { return outbox().value("retried-twice").second == 1; }));

    // The server already holds "early" (its first send arrived, the ack was
    // lost): the peer receives only "late".
    WsClient& b = connectAs(bob);
    ASSERT_TRUE(waitReady(b));
    QStringList received;
    QObject::connect(&b, &WsClient::messageEvent, [&](const QVariantMap& e) {
        if (e.value("type") == "new_message")
            received.append(e.value("data").toMap().value("clientMessageId").toString());
    });
    realtime->setIgnoredTypes({});
    realtime->appendMessage(conv, alice.userId, "early", "early");
    realtime->dropUser(alice.userId);
    ASSERT_TRUE(
        drive([&] { return ready[&a] >= 3 && !outbox().contains("early") && !outbox().contains("late"); }, 500, 40));
    ASSERT_TRUE(waitUntil([&] { return received.contains("late"); }));
    EXPECT_EQ(received, QStringList{"late"});
    EXPECT_EQ(realtime->storedMessages(conv).size(), 2);
}

// A media message's row is written before its upload: while it holds no
// command, or a command naming a local file, the replay sends nothing of it.
TEST_F(SyncEngineTest, ReplayNeverSendsALocalPath) {
    const auto alice = makeAccount("alice");
    const auto bob = makeAccount("bob");
    const QString conv = directConversation(alice, bob);
    WsClient& a = prepare(alice);
    ImDatabase* store = storeOf(a);
    const auto media = [&](const QString& id, int type, const QString& url) {
        const QString content = QStringLiteral("{\"url\":\"%1\",\"width\":4.0,\"height\":3.0}").arg(url);
        QJsonObject command{{"type", "chat_message"},
                            {"clientMessageId", id},
                            {"conversationId", conv},
                            {"content", content},
                            {"contentType", type}};
        return QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact));
    };
    const QString local = QStringLiteral("/home/u/Pictures/a.png");
    // While uploading: the local content and no payload.
    runTask(store->outbox().savePendingMessage("uploading", conv, "{\"url\":\"" + local + "\"}", 1, "", {}));
    // A row of an older client: the local content as its payload.
    runTask(store->outbox().savePendingMessage("local-payload", conv, "{}", 1, "{\"url\":\"" + local + "\"}", {}));
    runTask(store->outbox().savePendingMessage("local-command", conv, "{}", 1, media("local-command", 1, local), {}));
    runTask(store->outbox().savePendingMessage("uploaded", conv, "{}", 1,
                                               media("uploaded", 1, "https://oss.example/i/a.png"), {}));
    realtime->setIgnoredTypes({"chat_message"});
    start(a);
    ASSERT_TRUE(waitReady(a));
    const QList<int> connections = realtime->connectionsOf(alice.userId);
    ASSERT_TRUE(waitUntil([&] { return !chatIds(realtime->framesOfConnection(connections.last())).isEmpty(); }));
    EXPECT_EQ(chatIds(realtime->framesOfConnection(connections.last())), QStringList{"uploaded"});
    for (const QVariantMap& frame : realtime->framesOfConnection(connections.last())) {
        EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(frame)).toJson().contains(local.toUtf8()));
    }
}

// Each unacknowledged message goes out once per connection, whichever road
// it takes there: dropped while no socket was open (the replay sends it),
// written while the socket authenticates, sent just as the session becomes
// usable. On every connection, the first and each reconnect, they leave in
// the order they were written: nothing typed during authentication
// overtakes the older messages the replay sends.
TEST_F(SyncEngineTest, EachUnacknowledgedMessageLeavesOncePerConnectionInWritingOrder) {
    const auto alice = makeAccount("alice");
    const auto bob = makeAccount("bob");
    const QString conv = directConversation(alice, bob);
    WsClient& a = prepare(alice);
    ImDatabase* store = storeOf(a);
    runTask(store->outbox().savePendingMessage("old", conv, "old", 0, chatPayload("old", conv, "old"), {}));
    auto retries = [&] {
        return cell(store, "SELECT retry_count FROM pending_messages WHERE client_message_id = 'old'");
    };
    QStringList written{"old"};
    auto sendText = [&](const QString& id) {
        ChatMessageArgs args;
        args.conversationId = conv;
        args.content = id;
        args.clientMessageId = id;
        a.chat().send(args);
        written.append(id);
    };
    realtime->setIgnoredTypes({"chat_message"});  // no acknowledgements
    sendText("offline");
    ASSERT_TRUE(waitUntil([&] { return cell(store, "SELECT COUNT(*) FROM pending_messages") == 2; }));
    int connection = 0;
    QObject::connect(&a, &WsClient::statusChanged, &a, [&](WsStatus status) {
        if (status == WsStatus::connected && !a.isAuthenticated()) {
            ++connection;
            sendText(QStringLiteral("authenticating-%1a").arg(connection));
            sendText(QStringLiteral("authenticating-%1b").arg(connection));
        }
    });
    QObject::connect(&a, &WsClient::authenticatedChanged, &a, [&](bool authenticated) {
        if (authenticated) {
            sendText(QStringLiteral("just-authenticated-%1").arg(connection));
        }
    });
    auto framesOfLastConnection = [&] {
        return chatIds(realtime->framesOfConnection(realtime->connectionsOf(alice.userId).last()));
    };
    start(a);
    ASSERT_TRUE(waitUntil([&] { return retries() == 1; }));
    sendText("last");
    ASSERT_TRUE(waitUntil([&] { return framesOfLastConnection().contains("last"); }));
    EXPECT_EQ(framesOfLastConnection(), written);

    realtime->dropUser(alice.userId);
    ASSERT_TRUE(drive([&] { return retries() == 2; }, 500, 40));
    sendText("marker");
    ASSERT_TRUE(waitUntil([&] { return framesOfLastConnection().contains("marker"); }));
    EXPECT_EQ(connection, 2);
    EXPECT_EQ(framesOfLastConnection(), written);
}

// A message the server holds is delivered, however late the client learns
// it: by an acknowledgement after its 30 s time-out, or, that ack lost with
// the connection, by its own copy in a sync. Either way its outbox row goes,
// failed or not, and nothing sends it again.
TEST_F(SyncEngineTest, MessagesTheServerHoldsNeverStayFailed) {
    const auto alice = makeAccount("alice");
    const auto bob = makeAccount("bob");
    const QString conv = directConversation(alice, bob);
    WsClient& a = connectAs(alice);
    ImDatabase* store = storeOf(a);
    ASSERT_TRUE(waitReady(a));
    auto status = [&](const QString& id) {  // -1: no row
        return cell(store,
                    QStringLiteral("SELECT send_status FROM pending_messages WHERE client_message_id = '%1'").arg(id));
    };
    realtime->setHoldChatAcks(true);
    for (const char* id : {"acked-late", "synced-late"}) {
        ChatMessageArgs args;
        args.conversationId = conv;
        args.content = QString::fromLatin1(id);
        args.clientMessageId = QString::fromLatin1(id);
        a.chat().send(args);
    }
    ASSERT_TRUE(waitUntil([&] { return realtime->heldChatAckCount() == 2 && status("synced-late") == 0; }));
    clock.advance(WsOutbox::kSendTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return status("acked-late") == 1 && status("synced-late") == 1; }));

    realtime->releaseHeldChatAcks({"acked-late"});
    ASSERT_TRUE(waitUntil([&] { return status("acked-late") == -1; }));

    // The other acknowledgement goes with the socket.
    realtime->setHoldChatAcks(false);
    // Signed in again means the new connection's list answer is handled,
    // not only the sign-in signal: on a loaded machine the signal can come
    // from its fallback timer before the answer, and handling the answer
    // spaces the syncs it starts on the client's clock, which only moves
    // while driven.
    conversationListAnswered.remove(&a);
    realtime->dropUser(alice.userId);
    ASSERT_TRUE(
        drive([&] { return ready[&a] >= 2 && conversationListAnswered.contains(&a) && a.pendingPersistence() == 0; }));
    a.repair().sendV3SyncRequest(conv, 0);
    ASSERT_TRUE(waitUntil([&] { return status("synced-late") == -1 && a.pendingPersistence() == 0; }));
    EXPECT_TRUE(a.outbox().inFlightChatMessages().isEmpty());
    EXPECT_EQ(framesOfType("chat_message"), 2);
    EXPECT_EQ(realtime->storedMessages(conv).size(), 2);
    EXPECT_EQ(cell(store, QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = '%1'").arg(conv)), 2);
}

// The peer of a conversation is offline while 1,000 messages arrive; when it
// connects again it catches up page by page, in order, without duplicates,
// also when the server drops its socket at random points on the way.
class OfflineCatchUpTest : public SyncEngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OfflineCatchUpTest, ThousandMessagesWhileOffline) {
    const bool drops = GetParam();
    const auto alice = makeAccount("alice");
    const auto bob = makeAccount("bob");
    const QString conv = directConversation(alice, bob);
    WsClient& a = connectAs(alice);
    WsClient& b = connectAs(bob);
    ImDatabase* storeB = storeOf(b);
    ASSERT_TRUE(waitReady(a));
    ASSERT_TRUE(waitReady(b));
    auto countB = [&] {
        return cell(storeB, QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = '%1'").arg(conv));
    };
    ChatMessageArgs hello;
    hello.conversationId = conv;
    hello.content = "hello";
    a.chat().send(hello);
    ASSERT_TRUE(waitUntil([&] { return countB() == 1 && b.pendingPersistence() == 0; }));

    realtime->dropUser(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !b.isConnected(); }));
    constexpr int kMessages = 1000;
    for (int i = 1; i <= kMessages; ++i) {
        ChatMessageArgs args;
        args.conversationId = conv;
        args.content = QStringLiteral("m%1").arg(i);
        a.chat().send(args);
    }
    ASSERT_TRUE(waitUntil([&] { return realtime->storedMessages(conv).size() == kMessages + 1; }, 20000));
    if (drops) {
        realtime->setRandomDrops(bob.userId, 0.05, 6, 7);
    }
    ASSERT_TRUE(drive([&] { return countB() == kMessages + 1 && b.pendingPersistence() == 0; }, 250, 4000));
    if (drops) {
        EXPECT_GT(realtime->randomDropsDone(), 0);
    }

    const QVariantList seqs = runTask(querySql(
        storeB,
        QStringLiteral("SELECT seq_id, content FROM messages WHERE conversation_id = '%1' ORDER BY seq_id").arg(conv)));
    ASSERT_EQ(seqs.size(), kMessages + 1);
    // The server stored each message once, in the order it was sent, and
    // the peer holds them in that order.
    const QVariantList onServer = realtime->storedMessages(conv);
    QSet<QString> clientIds;
    for (int i = 0; i < seqs.size(); ++i) {
        const QString expected = i == 0 ? QStringLiteral("hello") : QStringLiteral("m%1").arg(i);
        ASSERT_EQ(onServer[i].toMap().value("content").toString(), expected);
        clientIds.insert(onServer[i].toMap().value("clientMessageId").toString());
        ASSERT_EQ(seqs[i].toMap().value("seq_id").toLongLong(), i + 1);
        ASSERT_EQ(seqs[i].toMap().value("content").toString(), expected);
    }
    EXPECT_EQ(clientIds.size(), kMessages + 1);
    // The conversation row follows once the list answer is merged.
    ASSERT_TRUE(drive(
        [&] {
            const auto row = runTask(storeB->conversations().getConversation(conv));
            return row &&
                   row->value("last_message_content").toString() == onServer.last().toMap().value("content").toString();
        },
        250, 100));
    const QVariantMap row = *runTask(storeB->conversations().getConversation(conv));
    EXPECT_EQ(row.value("unread_count").toInt(), kMessages + 1);
    EXPECT_EQ(row.value("last_message_time").toLongLong(),
              realtime->storedMessages(conv).last().toMap().value("createdAt").toLongLong());
    EXPECT_EQ(row.value("server_max_seq_id").toLongLong(), kMessages + 1);
}

INSTANTIATE_TEST_SUITE_P(Drops, OfflineCatchUpTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RandomSocketDrops" : "StableSocket"; });

}  // namespace
}  // namespace qv::test
