#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::listValue;
using test::newestIs;
using test::send;

// "id seq content" of each message, oldest first.
QStringList described(const QList<QStringList>& rows) {
    QStringList out;
    for (const QStringList& row : rows) out << row.join(QLatin1Char(' '));
    return out;
}

QStringList described(const QVariantList& messages) {
    QStringList out;
    for (const QVariant& m : messages) {
        const QVariantMap message = m.toMap();
        out << QStringList{message.value("id").toString(), message.value("seqId").toString(),
                           message.value("content").toString()}
                   .join(QLatin1Char(' '));
    }
    return out;
}

// Two built clients chatting while the local server is stopped and started
// again on its state folder: the conversation goes on with new ids and
// seqs, and neither client's store loses a message to a reused id.
class AppServerRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(state.isValid() && home1.isValid() && home2.isValid());
        startServer();
        d12 = server::privateConversationId(server->demo1, server->demo2);
    }
    void TearDown() override {
        for (auto* c : {one.get(), two.get()}) {
            if (c && c->process.state() == QProcess::Running) {
                EXPECT_TRUE(c->quit());
            }
        }
    }
    void startServer() {
        server.reset();  // the old one lets the port go first
        server = std::make_unique<test::DemoServer>(state.path());
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }
    QStringList storedConversation(const QTemporaryDir& home) {
        return described(test::storedRows(QDir(home.path()).canonicalPath(),
                                          "SELECT id, seq_id, content FROM messages WHERE conversation_id = ? "
                                          "ORDER BY seq_id, id",
                                          {d12}));
    }
    // Both clients' stores hold exactly the server's messages of the
    // conversation, each once, in the server's order.
    void expectStoresMatchTheServer() {
        const QStringList expected = described(server->realtime.storedMessages(d12));
        for (const QTemporaryDir* home : {&home1, &home2}) {
            EXPECT_TRUE(test::waitUntil([&] { return storedConversation(*home) == expected; }, 15000))
                << storedConversation(*home).join(" | ").toStdString() << "\n  expected "
                << expected.join(" | ").toStdString();
        }
    }

    QTemporaryDir state;
    QTemporaryDir home1;
    QTemporaryDir home2;
    std::unique_ptr<test::DemoServer> server;
    QString d12;
    std::unique_ptr<Client> one;
    std::unique_ptr<Client> two;
};

TEST_F(AppServerRestartTest, ConversationGoesOnAfterARestartWithoutOverwritingAMessage) {
    one = test::logIn(QDir(home1.path()).canonicalPath(), QStringLiteral("demo1"));
    two = test::logIn(QDir(home2.path()).canonicalPath(), QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    test::openChat(b, d12);
    send(a, QStringLiteral("重启之前"));
    ASSERT_TRUE(newestIs(b, QStringLiteral("重启之前"), QStringLiteral("false")));
    expectStoresMatchTheServer();
    const QString before = server->realtime.storedMessages(d12).last().toMap().value("id").toString();

    // The server goes and comes back on the same folder; both clients sign
    // in again with their kept sessions.
    server.reset();
    startServer();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return !server->realtime.connectionsOf(server->demo1).isEmpty() &&
                   !server->realtime.connectionsOf(server->demo2).isEmpty();
        },
        30000));

    send(a, QStringLiteral("重启之后"));
    ASSERT_TRUE(newestIs(b, QStringLiteral("重启之后"), QStringLiteral("false")));
    ASSERT_TRUE(newestIs(a, QStringLiteral("重启之后"), QStringLiteral("true")));
    const QVariantList messages = server->realtime.storedMessages(d12);
    ASSERT_EQ(messages.size(), 5);  // three seeded, one before, one after
    const QVariantMap after = messages.last().toMap();
    EXPECT_EQ(after.value("seqId").toLongLong(), 5);
    EXPECT_NE(after.value("id").toString(), before);
    expectStoresMatchTheServer();
    EXPECT_EQ(test::message(a, 1, "content"), QStringLiteral("重启之前"));
    EXPECT_EQ(test::message(b, 1, "content"), QStringLiteral("重启之前"));
    for (Client* c : {&a, &b}) {
        EXPECT_TRUE(test::waitUntil([&] { return listValue(*c, d12, "preview") == u"重启之后"; }))
            << listValue(*c, d12, "preview").toStdString();
    }
}

}  // namespace
}  // namespace qv
