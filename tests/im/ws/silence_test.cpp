// A network that goes quiet both ways for longer than every time-out of the
// connection, while the user sends: the client gives the connection up, the
// server gets what was sent on it only once the network flows again, and
// its acknowledgements go to the dead connection. Whatever the order in
// which the old connection's bytes and the new connection's traffic reach
// the server, the sender's outbox ends empty and each message is delivered
// once, in the order written.

#include <functional>

#include "support/stalling_proxy.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

class SilenceTest : public WsFixture {
protected:
    // Moves the client's time in half-second steps, letting the sockets
    // deliver between them, until done or maxMs of client time.
    bool advanceUntil(const std::function<bool()>& done, qint64 maxMs) {
        for (qint64 t = 0; t < maxMs && !done(); t += 500) {
            clock.advance(500);
            settle(20);
        }
        return done();
    }

    static QVariantList outbox(ImDatabase* db) { return runTask(db->outbox().getPendingMessages()); }

    static QStringList outboxStatuses(ImDatabase* db) {
        QStringList out;
        for (const QVariant& row : outbox(db)) {
            out.append(row.toMap().value("content").toString() + QLatin1Char('=') +
                       row.toMap().value("send_status").toString());
        }
        return out;
    }

    QStringList storedOnServer(const QString& conv, const QString& prefix) const {
        QStringList out;
        for (const QVariant& m : realtime->storedMessages(conv)) {
            const QString content = m.toMap().value("content").toString();
            if (content.startsWith(prefix)) out.append(content);
        }
        return out;
    }
};

TEST_F(SilenceTest, TenMessagesSentIntoFiftySecondsOfSilenceEndDeliveredOnceWhateverArrivesFirst) {
    struct Case {
        const char* name;
        bool oldConnectionArrivesLast;  // its bytes reach the server after the new connection has synced
    };
    int round = 0;
    for (const Case& c : {Case{"all at once", false}, Case{"old connection last", true}}) {
        SCOPED_TRACE(c.name);
        ++round;
        StallingProxy proxy;
        ASSERT_TRUE(proxy.start(realtime->port()));
        const auto alice = makeAccount(QStringLiteral("alice%1").arg(round));
        const auto bob = makeAccount(QStringLiteral("bob%1").arg(round));
        WsClient& a = signInAs(alice);
        ImDatabase* dbA = databases.back().get();
        WsClient& b = signInAs(bob);
        a.setBaseUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(proxy.port()).arg(server::RealtimeServer::kPath));
        b.setBaseUrl(realtime->url());
        ASSERT_TRUE(waitSignedIn(a));
        ASSERT_TRUE(waitSignedIn(b));
        const QString conv = QStringLiteral("p_%1_%2").arg(alice.userId).arg(bob.userId);
        realtime->setConversationMembers(conv, {alice.userId, bob.userId});

        QMap<QString, int> receivedByBob;
        QObject::connect(&b, &WsClient::messageEvent, &b, [&](const QVariantMap& e) {
            if (e.value("type") == "new_message") ++receivedByBob[e.value("data").toMap().value("content").toString()];
        });
        const auto send = [&](const QString& text) {
            ChatMessageArgs args;
            args.conversationId = conv;
            args.content = text;
            args.senderId = QString::number(alice.userId);
            a.chat().send(args);
        };
        // A history to sync after: one message delivered before the silence.
        const QString prefix = QStringLiteral("静默%1-").arg(round);
        send(prefix + QStringLiteral("before"));
        ASSERT_TRUE(waitUntil([&] { return outbox(dbA).isEmpty() && a.outbox().inFlightChatMessages().isEmpty(); }));

        proxy.setStalled(true);
        QStringList written{prefix + QStringLiteral("before")};
        for (int i = 0; i < 10; ++i) {
            written.append(prefix + QString::number(i));
            send(written.last());
        }
        ASSERT_TRUE(waitUntil([&] { return outbox(dbA).size() == 10; }));
        // Past the send time-out they are failed, the connection still
        // believed up.
        clock.advance(WsOutbox::kSendTimeoutMs);
        EXPECT_TRUE(waitUntil([&] { return outboxStatuses(dbA).join(u' ').count(u"=1") == 10; }))
            << outboxStatuses(dbA).join(u' ').toStdString();
        EXPECT_EQ(a.status(), WsStatus::connected);
        // Past the heartbeat's limit: the client gives the silent connection
        // up.
        ASSERT_TRUE(advanceUntil([&] { return a.status() != WsStatus::connected; }, 20'000));
        // Refused by nobody, they wait for the next connection, not failed.
        EXPECT_TRUE(waitUntil([&] { return !outboxStatuses(dbA).join(u' ').contains(u"=1"); }))
            << outboxStatuses(dbA).join(u' ').toStdString();
        if (c.oldConnectionArrivesLast) {
            proxy.holdOpenLinks();
        }
        proxy.setStalled(false);
        ASSERT_TRUE(advanceUntil([&] { return a.isAuthenticated(); }, 10'000));
        if (c.oldConnectionArrivesLast) {
            // The new connection's catch-up runs its course first.
            advanceUntil([] { return false; }, 5'000);
            proxy.releaseHeldLinks();
        }

        EXPECT_TRUE(advanceUntil([&] { return outbox(dbA).isEmpty(); }, 60'000))
            << outboxStatuses(dbA).join(u' ').toStdString();
        EXPECT_TRUE(waitUntil([&] { return storedOnServer(conv, prefix).size() >= written.size(); }));
        EXPECT_EQ(storedOnServer(conv, prefix), written);
        EXPECT_TRUE(waitUntil([&] { return receivedByBob.size() == written.size(); }));
        for (const QString& text : written) {
            EXPECT_EQ(receivedByBob.value(text), 1) << text.toStdString();
        }
        // The sender's store holds each once, confirmed, in the order written
        // (the query answers the newest first).
        QStringList stored;
        EXPECT_TRUE(waitUntil([&] {
            stored.clear();
            for (const QVariant& m : runTask(dbA->messages().queryMessagesBySeq(conv, {}))) {
                const QVariantMap row = m.toMap();
                if (row.value("content").toString().startsWith(prefix) && row.value("seq_id").toLongLong() > 0)
                    stored.prepend(row.value("content").toString());
            }
            return stored == written;
        })) << stored.join(u' ').toStdString();
        EXPECT_GT(proxy.connectionsAccepted(), 1);
        EXPECT_TRUE(a.outbox().inFlightChatMessages().isEmpty());
    }
}

}  // namespace
}  // namespace qv::test
