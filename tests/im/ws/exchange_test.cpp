/*
 * Drives real clients against the fixture's server and checks what ends up in their local stores.
 * One test follows a text message from the sender's outbox to the receiver's database and back as
 * an acknowledgement. The other two push broken frames, built in code or read from seed files, at
 * one client. They finish with a valid message in a conversation of its own, whose stored row
 * shows that the inbound path still works. Clients, databases, server and clock belong to the
 * fixture, and each test authenticates its clients before it sends anything.
 */
#include <QDir>
#include <QFile>

#include "ws_test_support.h"

namespace qv::test {
namespace {

using ExchangeTest = WsFixture;

// Two accounts, each with its own client and store file, on one server.
TEST_F(ExchangeTest, TwoClientsExchangeATextMessage) {
    const auto alice = makeAccount("alice");
    const auto bob = makeAccount("bob");
    WsClient& a = signInAs(alice);
    // The newest sign-in owns the last entry in databases, so this pointer must be taken before
    // bob signs in. Read later, back() would give bob's store for both.
    ImDatabase* dbA = databases.back().get();
    WsClient& b = signInAs(bob);
    ImDatabase* dbB = databases.back().get();
    for (WsClient* client : {&a, &b}) {
        client->setBaseUrl(realtime->url());
    }
    // Counts the success signals of both clients. The handlers are connected before the first
    // wait, because a signal emitted during that wait would otherwise be missed and ready would
    // never reach 2.
    int ready = 0;
    QObject::connect(&a, &WsClient::authSuccessSignal, [&] { ++ready; });
    QObject::connect(&b, &WsClient::authSuccessSignal, [&] { ++ready; });
    ASSERT_TRUE(waitAuthenticated(a));
    ASSERT_TRUE(waitAuthenticated(b));
    // Both conversation lists answered, so no catch-up runs meanwhile.
    ASSERT_TRUE(waitUntil([&] { return ready == 2; }));
    const QString conv = QStringLiteral("p_%1_%2").arg(alice.userId).arg(bob.userId);
    realtime->setConversationMembers(conv, {alice.userId, bob.userId});

    QVariantMap received;
    QObject::connect(&b, &WsClient::messageEvent, [&](const QVariantMap& e) {
        if (e.value("type") == "new_message") received = e.value("data").toMap();
    });
    ChatMessageArgs args;
    args.conversationId = conv;
    args.content = QStringLiteral("你好, Bob");
    args.senderId = QString::number(alice.userId);
    const QString clientId = a.chat().send(args);

    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.value("content"), args.content);
    // The id that send() returned must come out unchanged at the other end, which ties the
    // received event to this very send.
    EXPECT_EQ(received.value("clientMessageId"), clientId);
    // Sender: acknowledged, outbox empty, message stored.
    ASSERT_TRUE(waitUntil([&] {
        // All three must hold together: nothing waiting for an acknowledgement in memory, no write
        // still running, and no row left in the stored outbox.
        return a.outbox().inFlightChatMessages().isEmpty() && a.pendingPersistence() == 0 &&
               runTask(dbA->outbox().getPendingMessages()).isEmpty();
    }));
    const QVariantList sent = runTask(dbA->messages().queryMessagesBySeq(conv, {}));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toMap().value("seq_id").toLongLong(), 1);
    // Receiver: stored, and acknowledged back 500 ms later.
    ASSERT_TRUE(waitUntil([&] { return b.pendingPersistence() == 0; }));
    const QVariantList got = runTask(dbB->messages().queryMessagesBySeq(conv, {}));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.first().toMap().value("content"), args.content);
    // The acknowledgement waits on the test clock, so it is moved by hand once the message is
    // stored, and no real half second passes.
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("message_ack") == 1; }));
    const server::RealtimeFrame ack = realtime->framesOfType("message_ack").first();
    EXPECT_EQ(ack.userId, bob.userId);
    EXPECT_EQ(ack.event.value("conversationId"), conv);
    EXPECT_EQ(ack.event.value("seqId").toInt(), 1);
}

// Hostile and broken frames do not stop the connection: a valid message
// sent after them still arrives and is stored.
TEST_F(ExchangeTest, MalformedAndHostileFramesThenAValidMessage) {
    const auto alice = makeAccount("carol");
    WsClient& client = signIn(alice);
    ImDatabase* db = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(client));
    // 2000 opening brackets that are never closed, so the text is both very deep and incomplete.
    // The list below also holds numbers out of range: 1e400 is beyond a double, and the negative
    // one with twenty digits is beyond 64 bits.
    QString deep;
    for (int i = 0; i < 2000; ++i) deep += "[";
    const QList<QByteArray> texts{
        "",
        "{",
        "null",
        "[]",
        "42",
        "\"text\"",
        "{\"type\":5}",
        "{\"type\":null,\"data\":[]}",
        "{\"type\":\"new_message\",\"data\":{\"id\":{},\"seqId\":1e400}}",
        "{\"type\":\"new_message\",\"data\":{\"id\":\"h\",\"seqId\":-99999999999999999999,\"conversationId\":7}}",
        "{\"type\":\"batch\",\"messages\":[1,null,{\"type\":\"batch\",\"messages\":\"x\"}]}",
        "{\"type\":\"sync_response\",\"conversationId\":\"c\",\"data\":{\"nope\":1},\"hasMore\":\"yes\"}",
        "{\"type\":\"group_member_joined\",\"data\":{\"conversationId\":\"g\",\"newMembers\":[1,[],{\"userId\":{}}]}}",
        deep.toUtf8(),
    };
    const QList<QByteArray> binaries{QByteArray("\xff\xfe\xfd", 3), QByteArray(64, '\0'),
                                     QByteArray("\x0a\xff\xff\xff\xff\x0f", 6), QByteArray("{\"type\":\"x\xc3\x28\"}")};
    for (int i = 0; i < 10'000; ++i) {
        // Every fifth frame is binary: i = 4, 9, 14 and 19 take binaries 0 to 3, then i = 24
        // starts again at 0. That makes 2,000 binary and 8,000 text frames.
        if (i % 5 == 4) {
            realtime->pushRawBinary(alice.userId, binaries[(i / 5) % binaries.size()]);
        } else {
            realtime->pushRawText(alice.userId, QString::fromUtf8(texts[i % texts.size()]));
        }
        if (i % 500 == 0) {
            QCoreApplication::processEvents();
        }
    }
    realtime->pushEvent(
        alice.userId,
        {{"type", "new_message"},
         {"data",
          QVariantMap{
              {"id", "valid"}, {"conversationId", "cz"}, {"seqId", 1}, {"senderId", "2"}, {"content", "still here"}}}});
    ASSERT_TRUE(waitUntil(
        [&] {
            // An idle writer alone proves nothing, since the message may not have arrived yet, so
            // the row must exist too. No hostile frame above uses conversation "cz", so only the
            // valid message can create it.
            return client.pendingPersistence() == 0 && !runTask(db->messages().queryMessagesBySeq("cz", {})).isEmpty();
        },
        30'000));
    EXPECT_TRUE(client.isAuthenticated());
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The decoders' fuzz seeds, sent as frames of both kinds through the whole
// inbound path (decode, dispatch, persistence); the connection survives and
// a valid message after them is stored.
TEST_F(ExchangeTest, FuzzSeedsThroughTheWholeInboundPath) {
    const auto account = makeAccount("seeds");
    WsClient& client = signIn(account);
    ImDatabase* db = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(client));
    int sent = 0;
    for (const char* kind : {"envelope", "json_event"}) {
        const QDir dir(QString::fromUtf8(QV_FUZZ_CORPUS_DIR) + QLatin1Char('/') + QLatin1String(kind));
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            realtime->pushRawBinary(account.userId, bytes);
            // The same bytes go out a second time as text. fromUtf8 replaces invalid sequences, so
            // for such a seed the two frames differ in content as well as in kind.
            realtime->pushRawText(account.userId, QString::fromUtf8(bytes));
            sent += 2;
        }
    }
    // Two frames per file, so at least 11 seed files are needed: 10 give 20 and fail. A wrong or
    // empty corpus directory yields no files and is caught here instead of passing unnoticed.
    EXPECT_GT(sent, 20);
    realtime->pushEvent(
        account.userId,
        {{"type", "new_message"},
         {"data", QVariantMap{{"id", "after-seeds"}, {"conversationId", "cs"}, {"seqId", 1}, {"content", "ok"}}}});
    ASSERT_TRUE(waitUntil(
        [&] {
            return client.pendingPersistence() == 0 && !runTask(db->messages().queryMessagesBySeq("cs", {})).isEmpty();
        },
        20'000));
    EXPECT_TRUE(client.isAuthenticated());
}

}  // namespace
}  // namespace qv::test
