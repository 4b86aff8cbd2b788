/*
 * Checks how the client opens, authenticates, keeps and loses its server connection, against a
 * test server that records the frames it gets. Most tests make an account, sign a client in, wait
 * for authentication and then compare recorded frames, socket counts or client state. Silence and
 * back-off run on the fixture's clock, which a test moves by hand. Where the sign-in gets a false
 * second argument, the attempt starts only at setBaseUrl, so a test can act before or during it.
 * The last test drops the client and drives the connection with a recording listener as its owner.
 */
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_connection.h"
#include "im/ws/ws_frame_text.h"
#include "support/refused_port.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

using ConnectionTest = WsFixture;

// With the server's protobuf offer switched off, the client still asks for protobuf in its auth
// frame but settles on JSON. The typing frame at the end shows the outcome on the wire.
TEST_F(ConnectionTest, AuthFrameCarriesEveryFieldAndJsonFramingWhenServerDeclinesBinary) {
    realtime->setOfferProtobuf(false);
    auto account = makeAccount("alice");
    ConsoleCapture console;
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));

    // One frame exactly, so that first() below is the frame of this sign-in and not of a retry.
    ASSERT_EQ(realtime->authFrames().size(), 1);
    const QVariantMap auth = realtime->authFrames().first();
    EXPECT_EQ(auth.value("type"), "auth");
    EXPECT_EQ(auth.value("token"), account.token);
    EXPECT_FALSE(auth.value("deviceName").toString().isEmpty());
    EXPECT_LE(auth.value("deviceName").toString().size(), 50);
    // The machine's stable id, not the per-instance one of the REST headers.
    EXPECT_EQ(auth.value("deviceId").toString(), DeviceId::get());
    EXPECT_NE(auth.value("deviceId").toString(), DeviceIdentity::resolveDeviceId());
    EXPECT_FALSE(auth.value("platform").toString().isEmpty());
    EXPECT_EQ(auth.value("hotpatchTag"), QStringLiteral("fix iOS 相册权限走系统默认弹窗"));
    EXPECT_EQ(auth.value("supportsBatch"), true);
    EXPECT_EQ(auth.value("protocolVersion").toInt(), 3);
    // This is what the client asks for, not what was agreed: it stays "protobuf" although the
    // server declines. The agreed protocol is read from the client further down.
    EXPECT_EQ(auth.value("protocol"), "protobuf");
    const QVariantMap caps = auth.value("clientCapabilities").toMap();
    EXPECT_EQ(caps.value("groupMessageSignal"), false);
    EXPECT_EQ(caps.value("pullLog"), true);
    EXPECT_EQ(caps.value("v3Sync"), true);
    EXPECT_EQ(caps.value("groupSeqCursor"), true);

    EXPECT_EQ(client.protocol(), WsProtocol::json);
    EXPECT_EQ(client.nodeId().value_or(""), "local-node-1");
    EXPECT_TRUE(console.contains("[WS PROTO] ⚠️ 协议协商结果: JSON | negotiatedProtocol=json"));
    // The token never reaches the console whole.
    for (const QString& line : console.lines) {
        EXPECT_FALSE(line.contains(account.token)) << line.toStdString();
    }

    // Any command sent after the negotiation would do; it has to leave as a text frame.
    client.chat().sendTypingStatus("c1");
    ASSERT_TRUE(waitUntil([&] { return framesOfType("typing_status") == 1; }));
    EXPECT_FALSE(realtime->framesOfType("typing_status").first().binary);
}

TEST_F(ConnectionTest, BinaryEnvelopesAfterProtobufNegotiation) {
    auto account = makeAccount("bob");
    ConsoleCapture console;
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    EXPECT_EQ(client.protocol(), WsProtocol::protobuf);
    EXPECT_TRUE(console.contains("[WS PROTO] ✅ 协议协商成功: PROTOBUF"));

    // A query sent after the negotiation must leave as a binary frame, and the server must still
    // read the same field out of it.
    client.chat().queryPresence("42");
    ASSERT_TRUE(waitUntil([&] { return framesOfType("presence_query") == 1; }));
    const server::RealtimeFrame frame = realtime->framesOfType("presence_query").first();
    EXPECT_TRUE(frame.binary);
    EXPECT_EQ(frame.event.value("targetUserId"), "42");

    // The server's answers come back as envelopes and are still understood.
    ASSERT_TRUE(waitUntil([&] { return client.isAuthenticated(); }));
    // The listener is attached only after this push. That is in time because the client reads the
    // frame later, inside waitUntil.
    realtime->pushEvent(account.userId, {{"type", "typing_status"}, {"data", QVariantMap{{"conversationId", "c9"}}}});
    QVariantMap typing;
    QObject::connect(&client, &WsClient::typingEvent, [&](const QVariantMap& d) { typing = d; });
    ASSERT_TRUE(waitUntil([&] { return !typing.isEmpty(); }));
    EXPECT_EQ(typing.value("conversationId"), "c9");
}

TEST_F(ConnectionTest, TwoConnectsShareOneAttemptAndOneSocket) {
    auto account = makeAccount("carol");
    WsClient& client = signIn(account, false);
    client.setBaseUrl(realtime->url());  // starts the first attempt
    bool secondDone = false;
    // The coroutine takes its pointers as parameters because the lambda object is gone at the end
    // of this statement: captures would dangle, while parameters are copied into the coroutine's
    // frame. The task starts at once and goes on after its handle is dropped.
    [](WsClient* c, bool* done) -> QCoro::Task<void> {
        co_await c->connect();
        *done = true;
    }(&client, &secondDone);
    ASSERT_TRUE(waitAuthenticated(client));
    EXPECT_TRUE(secondDone);
    // Leaves time for a second socket to show up; counting straight after the authentication could
    // miss it.
    settle();
    EXPECT_EQ(realtime->socketsAccepted(), 1);
}

TEST_F(ConnectionTest, FramesQueuedDuringAuthenticationLeaveInOrderBeforeLaterOnes) {
    auto account = makeAccount("dave");
    // The delay opens a window in which the socket is up and the auth frame sent, but the client
    // is not yet authenticated.
    realtime->setFrameDelayMs(300);  // holds "auth_success" back
    WsClient& client = signIn(account, false);
    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitUntil([&] { return client.isConnected() && realtime->authFrames().size() == 1; }));
    ASSERT_FALSE(client.isAuthenticated());
    // Both commands fall into that window, so they are held in the queue instead of being written.
    client.chat().recall("first");
    client.chat().recall("second");
    EXPECT_EQ(client.queuedSends().size(), 2);
    ASSERT_TRUE(waitAuthenticated(client));
    // Sent once authenticated, so it goes out directly; it must still arrive behind the two that
    // had been queued.
    client.chat().recall("third");
    ASSERT_TRUE(waitUntil([&] { return framesOfType("message_recall") == 3; }));
    const auto frames = realtime->framesOfType("message_recall");
    EXPECT_EQ(frames[0].event.value("messageId"), "first");
    EXPECT_EQ(frames[1].event.value("messageId"), "second");
    EXPECT_EQ(frames[2].event.value("messageId"), "third");
    EXPECT_TRUE(client.queuedSends().isEmpty());
}

// The counterpart of the queueing test above: there the socket was already open, here it is not,
// and the command is lost instead of kept.
TEST_F(ConnectionTest, CommandWhileConnectingIsDroppedNotQueued) {
    auto account = makeAccount("erin");
    WsClient& client = signIn(account, false);
    client.setBaseUrl(realtime->url());
    // Nothing has waited since the address was set, so the attempt is still under way. Any wait
    // before the recall could let the socket open and turn the drop into queueing.
    ASSERT_EQ(client.status(), WsStatus::connecting);
    client.chat().recall("lost");
    EXPECT_TRUE(client.queuedSends().isEmpty());
    ASSERT_TRUE(waitAuthenticated(client));
    // Gives a wrongly kept command time to arrive before the count of zero is taken.
    settle();
    EXPECT_EQ(framesOfType("message_recall"), 0);
}

TEST_F(ConnectionTest, SilentServerGetsPingsAt15And30SecondsAndDropAt45) {
    auto account = makeAccount("frank");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitSignedIn(client));
    // Late answers to the sign-in's own requests must be in before the server falls silent, or one
    // of them would restart the silence count.
    settle();
    realtime->setSilent(true);
    realtime->clearFrames();

    QList<qint64> pingTimes;
    qint64 droppedAt = -1;
    qint64 elapsed = 0;
    // The 60 s bound ends the loop if the client never drops the connection; droppedAt then stays
    // -1 and the checks below fail.
    while (elapsed < 60'000 && droppedAt < 0) {
        clock.advance(1'500);
        elapsed += 1'500;
        const int before = framesOfType("ping");
        // Most steps bring neither a ping nor a drop, so running out of time here is normal and
        // not asserted.
        if (waitUntil([&] { return framesOfType("ping") > before || client.status() != WsStatus::connected; }, 60)) {
            if (framesOfType("ping") > before) {
                pingTimes.append(elapsed);
            }
        }
        if (client.status() != WsStatus::connected) {
            droppedAt = elapsed;
        }
    }
    ASSERT_EQ(pingTimes.size(), 2);
    // Time moves in steps of 1'500, so these two bounds admit only 16'500: ten steps reach exactly
    // 15'000, which is not yet too long, and the eleventh passes it. With the same gap each time
    // the second ping falls at 33'000 and the drop at 49'500.
    EXPECT_GT(pingTimes[0], 15'000);
    EXPECT_LE(pingTimes[0], 16'500);
    EXPECT_GT(pingTimes[1] - pingTimes[0], 15'000);
    EXPECT_LE(pingTimes[1] - pingTimes[0], 16'500);
    EXPECT_GT(droppedAt - pingTimes[1], 15'000);
    EXPECT_LE(droppedAt - pingTimes[1], 16'500);
    EXPECT_TRUE(client.reconnectPending());
}

TEST_F(ConnectionTest, AnInboundFrameRestartsTheSilenceCount) {
    auto account = makeAccount("gina");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitSignedIn(client));
    settle();
    realtime->clearFrames();
    for (int i = 0; i < 20; ++i) {  // 30 s, a frame every 12 s
        clock.advance(1'500);
        // True for i = 7 and i = 15, that is after 12 s and 24 s. The last four steps add 6 s, so
        // the silence never reaches 15 s although 30 s pass in all.
        if (i % 8 == 7) {
            realtime->pushEvent(account.userId, {{"type", "typing_status"}, {"data", QVariantMap{}}});
            // The frame has to be read before the clock moves on, or its arrival would be counted
            // from a later moment.
            settle(60);
        }
    }
    settle();
    EXPECT_EQ(framesOfType("ping"), 0);
    EXPECT_TRUE(client.isAuthenticated());
}

TEST_F(ConnectionTest, BackOffTableAndNoFiftyFirstAttempt) {
    test::RefusedPort refused;
    ASSERT_TRUE(refused.ok());
    // The clock's last three digits serve as jitter. The first delay is therefore 2'123; advancing
    // by it leaves 246 as the next jitter, so the second delay is 4'246 and the third 8'492.
    clock.setNowMs(1'700'000'000'123);
    auto account = makeAccount("hank");
    WsClient& client = signIn(account, false);
    client.setBaseUrl(QStringLiteral("ws://127.0.0.1:%1").arg(refused.port()));

    // Seconds to wait after each failed attempt. The index stops at 6, so attempt 7 and later ones
    // wait 60 s.
    const qint64 table[] = {2, 4, 8, 16, 32, 60, 60};
    for (int attempt = 1; attempt <= 50; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return client.reconnectAttempts() == attempt; })) << attempt;
        // The clock stands still between the planning and this line, so the jitter can be worked
        // out again from the same reading.
        const qint64 jitter = clock.nowMs() % 1000;
        const qint64 base = table[std::min(attempt - 1, 6)] * 1000;
        ASSERT_EQ(client.lastReconnectDelayMs().value_or(-1), base + jitter) << attempt;
        ASSERT_LT(jitter, 1000);
        // Moves exactly to the planned moment, which sets off the next attempt.
        clock.advance(*client.lastReconnectDelayMs());
    }
    // The 50th attempt fails and nothing further is scheduled.
    ASSERT_TRUE(waitUntil([&] { return client.status() == WsStatus::disconnected && !client.reconnectPending(); }));
    settle();
    EXPECT_EQ(client.reconnectAttempts(), 50);
    EXPECT_FALSE(client.reconnectPending());

    // A network that reports itself while disconnected starts over.
    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitAuthenticated(client));
    // A successful authentication clears the count, so a later loss would start again at the short
    // delays.
    EXPECT_EQ(client.reconnectAttempts(), 0);
}

TEST_F(ConnectionTest, NetworkEventAfterCapReconnectsAtOnce) {
    auto account = makeAccount("ivy");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    client.forceLogout("test");  // stands in for an exhausted client below
    // Lifts the refusal to connect that the logout leaves behind; without it the network report
    // below would be ignored.
    client.reset();
    NetworkMonitor::instance().report({NetworkConnectivityType::wifi});
    ASSERT_TRUE(waitAuthenticated(client));
}

TEST_F(ConnectionTest, LateSocketAfterForcedReconnectIsClosed) {
    auto account = makeAccount("jack");
    ConsoleCapture console;
    WsClient& client = signIn(account, false);
    client.setBaseUrl(realtime->url());  // attempt 1 waits for its socket
    client.forceReconnectNow();          // attempt 2 supersedes it
    ASSERT_TRUE(waitAuthenticated(client));
    ASSERT_TRUE(waitUntil(
        [&] { return console.contains("[WS] Stale connect resolved (gen mismatch), closing orphan socket"); }));
    // Two sockets were opened; only that of the newer attempt may remain.
    ASSERT_TRUE(waitUntil([&] { return realtime->openSockets() == 1; }));
    // The orphan is closed before it signs in, so the server sees one auth frame, not two.
    EXPECT_EQ(realtime->authFrames().size(), 1);
}

TEST_F(ConnectionTest, EmptyTokenEndsDisconnectedWithoutReconnect) {
    auto account = makeAccount("kim");
    account.token.clear();
    ConsoleCapture console;
    WsClient& client = signIn(account, false);
    // The token is emptied in the account and removed from storage before the address starts the
    // attempt, so neither place still holds one.
    SecureStorage::instance().deleteToken();
    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitUntil(
        [&] { return console.contains("[WS] ERROR: token is null/empty, skipping auth and disconnecting"); }));
    EXPECT_EQ(client.status(), WsStatus::disconnected);
    // Another attempt would meet the same missing token, so none may be planned.
    EXPECT_FALSE(client.reconnectPending());
}

TEST_F(ConnectionTest, LogoutRefusesEveryTriggerUntilReset) {
    auto account = makeAccount("lee");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    client.disconnect();
    // Four ways to start a connection follow: a forced reconnect, a network report, the app
    // resuming and a direct connect. None may open a socket after the logout.
    client.forceReconnectNow();
    NetworkMonitor::instance().report({NetworkConnectivityType::ethernet});
    client.onAppLifecycleChanged("resumed");
    runTask(client.connect());
    settle();
    EXPECT_EQ(client.status(), WsStatus::disconnected);
    EXPECT_EQ(realtime->openSockets(), 0);
    client.reset();
    runTask(client.connect());
    ASSERT_TRUE(waitAuthenticated(client));
}

TEST_F(ConnectionTest, ServerDropSchedulesReconnectThatAuthenticatesAgain) {
    auto account = makeAccount("mia");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    realtime->dropAll();
    ASSERT_TRUE(waitUntil([&] { return client.reconnectPending(); }));
    // The reconnect waits on the test clock, so it happens only once the planned delay has been
    // passed.
    clock.advance(*client.lastReconnectDelayMs());
    ASSERT_TRUE(waitAuthenticated(client));
    EXPECT_EQ(realtime->authFrames().size(), 2);
}

// A read point still waiting for its report when the account is switched
// belongs to the account that left: the next account's session never
// receives it.
TEST_F(ConnectionTest, AccountSwitchForgetsThePendingReadPoints) {
    const auto alice = makeAccount("ann");
    const auto bob = makeAccount("ben");
    WsClient& client = signIn(alice);
    ASSERT_TRUE(waitAuthenticated(client));
    // The clock does not move between this and the reset, so the point is still waiting when the
    // account leaves.
    client.readPointDebouncer().update("conv-of-ann", 9);
    client.reset();
    // User id, token and database are all switched before connect, so that the new session finds
    // only the second account's data.
    PreferencesStore::backend().setString("userId", QString::number(bob.userId));
    SecureStorage::instance().writeToken(bob.token);
    runTask(databases.back()->switchUser(QString::number(bob.userId)));
    runTask(client.connect());
    ASSERT_TRUE(waitAuthenticated(client));
    // Serves as a marker: once it has arrived, a read point sent ahead of it on this connection
    // would have arrived too.
    client.chat().sendTypingStatus("marker");
    const int connection = realtime->connectionsOf(bob.userId).last();
    auto types = [&] {
        QStringList out;
        for (const QVariantMap& f : realtime->framesOfConnection(connection)) out.append(f.value("type").toString());
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return types().contains("typing_status"); }));
    EXPECT_FALSE(types().contains("update_read_point")) << types().join(',').toStdString();
    // Passes the moment at which a surviving read point would be reported; the second marker then
    // bounds the wait for it.
    clock.advance(ReadPointDebouncer::kDelayMs);
    client.chat().sendTypingStatus("marker");
    ASSERT_TRUE(waitUntil([&] { return types().count("typing_status") == 2; }));
    EXPECT_FALSE(types().contains("update_read_point"));
}

// The connection alone, its owner a recorder: events come in arrival order,
// frames written before the sign-in is done wait for it, and a lost socket
// is told (with whether it was signed in) before the reconnect is planned.
class RecordingListener : public WsConnectionListener {
public:
    // Finishes without suspending, so the recorded order is the order in which the connection
    // hands the events over.
    QCoro::Task<void> handleInboundEvent(QVariantMap event) override {
        types.append(event.value("type").toString());
        co_return;
    }
    void connectionLost(bool wasAuthenticated) override { lost.append(wasAuthenticated); }
    void connectionDropped(WsDrop why) override { dropped.append(why); }
    void connectionCleared() override { ++cleared; }

    QStringList types;
    QList<bool> lost;
    QList<WsDrop> dropped;
    int cleared = 0;
};

TEST_F(ConnectionTest, AConnectionAloneHandsOnItsEventsAndTellsOfItsEnd) {
    auto account = makeAccount("solo");
    RecordingListener listener;
    WsConnection connection(listener, FakeSessionCredentials::of(QString(), account.token));
    connection.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitUntil([&] { return listener.types.contains("auth_success"); }));
    // The connection passes "auth_success" on but does not act on it: the sign-in counts as done
    // only when the owner calls markAuthenticated.
    EXPECT_FALSE(connection.isAuthenticated());
    // A new address is a reconnect.
    EXPECT_EQ(listener.dropped, QList<WsDrop>{WsDrop::reconnect});
    listener.dropped.clear();

    // Written before the owner has confirmed the sign-in, so it is queued although the socket is
    // open.
    connection.send(OrderedJson().add("type", "typing_status").add("conversationId", "c1").text());
    EXPECT_EQ(connection.queuedSends().size(), 1);
    // The owner's part after a sign-in: mark first, then flush what was held back.
    connection.markAuthenticated();
    connection.flushQueuedSends();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("typing_status") == 1; }));

    listener.types.clear();
    for (const char* type : {"first", "second", "third"}) {
        realtime->pushEvent(account.userId, {{"type", type}});
    }
    ASSERT_TRUE(waitUntil([&] { return listener.types.size() == 3; }));
    EXPECT_EQ(listener.types, (QStringList{"first", "second", "third"}));

    realtime->dropAll();
    ASSERT_TRUE(waitUntil([&] { return !listener.lost.isEmpty(); }));
    // One entry, and true: the loss is told once, with the state from before the socket went.
    EXPECT_EQ(listener.lost, QList<bool>{true});
    EXPECT_GE(listener.cleared, 1);
    EXPECT_TRUE(connection.reconnectPending());
    // A socket lost to the server is reported through connectionLost only; connectionDropped is
    // told of ends made on this side, such as the new address above or the shutdown below.
    EXPECT_TRUE(listener.dropped.isEmpty());

    // Comes while a reconnect is planned, so it also has to cancel that plan.
    connection.shutDown(WsDrop::logout);
    EXPECT_EQ(listener.dropped, QList<WsDrop>{WsDrop::logout});
    EXPECT_FALSE(connection.reconnectPending());
    EXPECT_TRUE(connection.manuallyDisconnected());
}

}  // namespace
}  // namespace qv::test
