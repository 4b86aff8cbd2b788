#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::message;
using test::send;
using test::storedRows;

// demo1's built client chatting with demo2 while the server loses, holds
// back or delays what it owes the client.
class AppSendOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        d12 = server::privateConversationId(server.demo1, server.demo2);
        ASSERT_TRUE(home.isValid());
        path = QDir(home.path()).canonicalPath();
    }
    void TearDown() override {
        if (client && client->process.state() == QProcess::Running) {
            EXPECT_TRUE(client->quit());
        }
    }
    Client& openChatAsDemo1() {
        client = test::logIn(path, QStringLiteral("demo1"));
        test::openChat(*client, d12);
        return *client;
    }
    // The client's outbox: content -> send_status.
    QMap<QString, QString> outbox() const {
        QMap<QString, QString> out;
        for (const QStringList& row : storedRows(path, "SELECT content, send_status FROM pending_messages")) {
            out.insert(row.value(0), row.value(1));
        }
        return out;
    }
    QString clientIdOf(const QString& content) const {
        const auto rows =
            storedRows(path, "SELECT client_message_id FROM pending_messages WHERE content = ?", {content});
        return rows.isEmpty() ? QString() : rows.first().value(0);
    }
    // The list's entry with that content: its send status ("" when absent).
    QString statusOf(Client& c, const QString& content) const {
        for (int i = 0; i < 10; ++i) {
            if (message(c, i, "content") == content) return message(c, i, "sendStatus");
        }
        return {};
    }
    bool delivered(Client& c, const QString& content) const {
        const QString status = statusOf(c, content);
        return !status.isEmpty() && status != u"sending" && status != u"failed";
    }
    QStringList newestStored(int count) const {
        QStringList out;
        const QVariantList stored = server.realtime.storedMessages(d12);
        for (qsizetype i = std::max<qsizetype>(0, stored.size() - count); i < stored.size(); ++i) {
            out.append(stored[i].toMap().value("content").toString());
        }
        return out;
    }

    QTemporaryDir home;
    QString path;
    test::DemoServer server;
    QString d12;
    std::unique_ptr<Client> client;
};

// Two messages the server never answered wait in the outbox; the connection
// drops and the next one is slow to authenticate, and two more are typed
// meanwhile. Once it is authenticated the older two go first, then the two
// typed during authentication, in typing order.
TEST_F(AppSendOrderTest, MessagesTypedWhileAuthenticatingFollowTheOlderOnes) {
    Client& a = openChatAsDemo1();
    ASSERT_FALSE(HasFailure());
    server.realtime.setIgnoredTypes({QStringLiteral("chat_message")});
    send(a, QStringLiteral("早一"));
    send(a, QStringLiteral("早二"));
    ASSERT_TRUE(test::waitUntil([&] { return outbox().size() == 2; }));

    server.realtime.setHoldAuth(true);
    server.realtime.setIgnoredTypes({});
    server.realtime.dropUser(server.demo1);
    ASSERT_TRUE(test::waitUntil([&] { return server.realtime.heldAuthCount() == 1; }, 20000));
    send(a, QStringLiteral("晚一"));
    send(a, QStringLiteral("晚二"));
    ASSERT_TRUE(test::waitUntil([&] { return outbox().size() == 4; }));
    const int storedBefore = static_cast<int>(server.realtime.storedMessages(d12).size());

    server.realtime.releaseHeldAuth();
    ASSERT_TRUE(test::waitUntil([&] { return server.realtime.storedMessages(d12).size() == storedBefore + 4; }, 15000));
    EXPECT_EQ(newestStored(4), (QStringList{"早一", "早二", "晚一", "晚二"}));
    EXPECT_TRUE(test::waitUntil([&] { return outbox().isEmpty(); }));
    for (const char* text : {"早一", "早二", "晚一", "晚二"}) {
        EXPECT_TRUE(test::waitUntil([&] { return delivered(a, QString::fromUtf8(text)); }))
            << text << ": " << statusOf(a, QString::fromUtf8(text)).toStdString();
    }
}

// The server stores two messages but holds their acknowledgements back past
// the send time-out, so both show failed. The first one's acknowledgement
// then arrives; the second one's is lost with the connection and its own
// copy comes back in the sync after the reconnect. Both end delivered, on
// screen and in the store, and neither is left failed in the outbox.
TEST_F(AppSendOrderTest, AMessageAcknowledgedAfterItsTimeOutEndsDelivered) {
    // The client's send time-out, shortened for this client: the 30 s one
    // runs in-process on the manual clock.
    qputenv("QUORVANE_SEND_TIMEOUT_MS", "3000");
    Client& a = openChatAsDemo1();
    qunsetenv("QUORVANE_SEND_TIMEOUT_MS");
    ASSERT_FALSE(HasFailure());
    server.realtime.setHoldChatAcks(true);
    send(a, QStringLiteral("迟到的确认"));
    send(a, QStringLiteral("同步回来的"));
    ASSERT_TRUE(test::waitUntil([&] { return server.realtime.heldChatAckCount() == 2; }));
    // The time-out runs on the client's own clock.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return statusOf(a, QStringLiteral("同步回来的")) == u"failed" &&
                   outbox().value(QStringLiteral("同步回来的")) == u"1";
        },
        45000))
        << statusOf(a, QStringLiteral("同步回来的")).toStdString();
    EXPECT_EQ(statusOf(a, QStringLiteral("迟到的确认")), QStringLiteral("failed"));

    server.realtime.releaseHeldChatAcks({clientIdOf(QStringLiteral("迟到的确认"))});
    EXPECT_TRUE(test::waitUntil([&] { return delivered(a, QStringLiteral("迟到的确认")); }))
        << statusOf(a, QStringLiteral("迟到的确认")).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !outbox().contains(QStringLiteral("迟到的确认")); }));

    server.realtime.setHoldChatAcks(false);
    server.realtime.dropUser(server.demo1);
    EXPECT_TRUE(test::waitUntil([&] { return outbox().isEmpty(); }, 20000)) << outbox().size();
    EXPECT_TRUE(test::waitUntil([&] { return delivered(a, QStringLiteral("同步回来的")); }))
        << statusOf(a, QStringLiteral("同步回来的")).toStdString();
    const auto stored = storedRows(path,
                                   "SELECT content FROM messages WHERE conversation_id = ? AND content IN "
                                   "('迟到的确认', '同步回来的') AND seq_id > 0",
                                   {d12});
    EXPECT_EQ(stored.size(), 2);
    // Each left once: the outbox replay sent neither again.
    EXPECT_EQ(server.realtime.framesOfType(QStringLiteral("chat_message")).size(), 2);
}

// A reply that failed in an earlier session waits in the outbox, shown as
// failed with its quote. Sent again from its failed mark, it reaches demo2
// still quoting the message it answers.
TEST_F(AppSendOrderTest, AResentReplyKeepsItsQuoteOnTheOtherClient) {
    QTemporaryDir home2;
    ASSERT_TRUE(home2.isValid());
    auto other = test::logIn(QDir(home2.path()).canonicalPath(), QStringLiteral("demo2"));
    client = test::logIn(path, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *client;
    Client& b = *other;
    const QVariantMap quoted = server.realtime.storedMessages(d12).last().toMap();
    const QString quotedText = quoted.value("content").toString();
    const QJsonObject reply{{"messageId", quoted.value("id").toString()},
                            {"senderId", quoted.value("senderId").toString()},
                            {"senderName", QStringLiteral("demo2")},
                            {"content", quotedText},
                            {"contentType", 0}};
    const QJsonObject payload{{"type", "chat_message"}, {"clientMessageId", "earlier-reply"},
                              {"conversationId", d12},  {"content", QStringLiteral("好啊，周六见")},
                              {"contentType", 0},       {"replyToMessageId", quoted.value("id").toString()}};
    auto json = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
    ASSERT_TRUE(test::writeStored(
        path,
        "INSERT INTO pending_messages (client_message_id, conversation_id, content, content_type, sent_at, "
        "retry_count, payload, send_status, sender_id, reply_to_json) VALUES ('earlier-reply', ?, ?, 0, ?, 3, ?, 1, ?, "
        "?)",
        {d12, QStringLiteral("好啊，周六见"), QString::number(QDateTime::currentMSecsSinceEpoch() - 60'000),
         json(payload), QString::number(server.demo1), json(reply)}));

    test::openChat(a, d12);
    ASSERT_TRUE(test::waitUntil([&] { return statusOf(a, QStringLiteral("好啊，周六见")) == u"failed"; }))
        << statusOf(a, QStringLiteral("好啊，周六见")).toStdString();
    // Clicked once the failed mark has popped in (hidden until then).
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("click statusResendArea"), QStringLiteral("clicked")));
    ASSERT_TRUE(test::waitUntil([&] { return delivered(a, QStringLiteral("好啊，周六见")); }))
        << statusOf(a, QStringLiteral("好啊，周六见")).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return outbox().isEmpty(); }));
    const QVariantMap frame = server.realtime.framesOfType(QStringLiteral("chat_message")).last().event;
    EXPECT_EQ(frame.value("replyToMessageId").toString(), quoted.value("id").toString());

    test::openChat(b, d12);
    ASSERT_TRUE(test::newestIs(b, QStringLiteral("好啊，周六见"), QStringLiteral("false")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop replyText text"), QStringLiteral("value ") + quotedText))
        << b.ask(QStringLiteral("prop replyText text")).toStdString();
    if (other->process.state() == QProcess::Running) {
        EXPECT_TRUE(other->quit());
    }
}

}  // namespace
}  // namespace qv
