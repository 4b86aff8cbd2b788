// The built client against a network and a machine that fail under it: the
// connection reset again and again while the user sends, a connection that
// stalls both ways and dies meanwhile, the client killed
// the moment Enter is pressed. Each case checks what the user sees and what
// the stores on both ends hold: every message once, in the order written.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"
#include "support/stalling_proxy.h"

namespace qv {
namespace {

using qv::test::Client;

class AppFaultMatrixTest : public qv::test::AppTwoClientsTest {
protected:
    void SetUp() override {
        AppTwoClientsTest::SetUp();
        path1 = QDir(home1.path()).canonicalPath();
        path2 = QDir(home2.path()).canonicalPath();
    }

    // The texts written, as the user typed them: prefix-000, prefix-001, ...
    static QStringList written(const QString& prefix, int count) {
        QStringList out;
        for (int i = 0; i < count; ++i) out.append(QStringLiteral("%1-%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
        return out;
    }
    // The server's messages of the conversation with that prefix, by seq.
    QStringList onServer(const QString& prefix) const {
        QStringList out;
        for (const QVariant& m : server.realtime.storedMessages(d12)) {
            const QString content = m.toMap().value("content").toString();
            if (content.startsWith(prefix)) out.append(content);
        }
        return out;
    }
    // A client's confirmed messages with that prefix, by seq.
    static QStringList inStore(const QString& home, const QString& prefix) {
        QStringList out;
        for (const QStringList& row :
             qv::test::storedRows(home,
                                  "SELECT content FROM messages WHERE content LIKE ? || '%' AND seq_id > 0 "
                                  "ORDER BY seq_id",
                                  {prefix})) {
            out.append(row.value(0));
        }
        return out;
    }
    // The outbox's rows by status and retry count, for a failure message.
    static QString outboxSummary(const QString& home) {
        QString out;
        for (const QStringList& row : qv::test::storedRows(
                 home,
                 "SELECT send_status, retry_count, count(*), min(content), max(content) FROM pending_messages "
                 "GROUP BY 1, 2")) {
            out += QStringLiteral("status %1, retries %2: %3 (%4 ... %5)\n")
                       .arg(row.value(0), row.value(1), row.value(2), row.value(3), row.value(4));
        }
        return out;
    }
    static int outboxRows(const QString& home) {
        return qv::test::storedRows(home, "SELECT count(*) FROM pending_messages").value(0).value(0).toInt();
    }
    // The chat list's entries with that prefix among the newest rows in
    // view (at most rows), oldest first, each with its send status.
    static QStringList onScreen(Client& c, const QString& prefix, int rows) {
        QStringList out;
        for (int i = 0; i < rows; ++i) {
            const QString content = qv::test::message(c, i, "content");
            if (content.startsWith(u"error ")) break;
            if (content.startsWith(prefix)) {
                out.prepend(content + QLatin1Char(' ') + qv::test::message(c, i, "sendStatus"));
            }
        }
        return out;
    }
    // What a list of delivered own messages shows: every one "sent" or read.
    static bool allDelivered(const QStringList& shown) {
        for (const QString& row : shown) {
            if (row.endsWith(u" sending") || row.endsWith(u" failed")) return false;
        }
        return !shown.isEmpty();
    }

    QString path1;
    QString path2;
};

// The server drops demo1's connection at every 100th frame, four times,
// while 200 messages are typed ten a second: after a frame of the client's,
// before an acknowledgement it owes, before a push, whichever comes. Nothing
// is lost and nothing doubled, on the server, in the sender's store and
// screen, and in the receiver's store, and the order is the typing order
// throughout.
TEST_F(AppFaultMatrixTest, ConnectionResetAgainAndAgainWhileSending200Messages) {
    one = qv::test::logIn(path1, QStringLiteral("demo1"));
    two = qv::test::logIn(path2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    qv::test::openChat(a, d12);
    ASSERT_FALSE(HasFailure());

    const QString prefix = QStringLiteral("断线");
    const QStringList texts = written(prefix, 200);
    server.realtime.setDropEvery(server.demo1, 100, 4);
    for (const QString& text : texts) {
        QDeadlineTimer next(100);
        qv::test::send(a, text);
        ASSERT_FALSE(HasFailure()) << text.toStdString();
        qv::test::waitUntil([] { return false; }, int(next.remainingTime()));
    }
    ASSERT_TRUE(qv::test::waitUntil([&] { return onServer(prefix).size() >= texts.size(); }, 60000))
        << onServer(prefix).size() << " of " << texts.size() << " after " << server.realtime.randomDropsDone()
        << " drops; outbox " << outboxRows(path1) << ", sockets " << server.realtime.authenticatedSockets() << "\n"
        << onScreen(a, prefix, 20).join(u'|').toStdString() << "\n"
        << outboxSummary(path1).toStdString();
    EXPECT_EQ(server.realtime.randomDropsDone(), 4);
    EXPECT_EQ(onServer(prefix).join(u' ').toStdString(), texts.join(u' ').toStdString());

    EXPECT_TRUE(qv::test::waitUntil([&] { return outboxRows(path1) == 0; }, 30000)) << outboxRows(path1);
    EXPECT_TRUE(qv::test::waitUntil([&] { return inStore(path1, prefix) == texts; }, 30000))
        << inStore(path1, prefix).size();
    EXPECT_TRUE(qv::test::waitUntil([&] { return inStore(path2, prefix) == texts; }, 30000))
        << inStore(path2, prefix).size();
    // The screen: the newest rows in view, once each, in order, none left
    // sending or failed.
    QStringList shown;
    EXPECT_TRUE(qv::test::waitUntil(
        [&] {
            shown = onScreen(a, prefix, 20);
            return shown.size() >= 5 && allDelivered(shown);
        },
        30000))
        << shown.join(u'|').toStdString();
    QStringList newest;
    for (const QString& row : shown) newest.append(row.section(u' ', 0, 0));
    EXPECT_EQ(newest.join(u' ').toStdString(), texts.mid(texts.size() - newest.size()).join(u' ').toStdString());
}

// The network stalls both ways while twenty messages are written, and the
// server gives the connection up meanwhile: what the client had sent on it
// is not taken, and the close reaches the client only once the network
// flows again. The messages wait (none shows failed), the next connection
// sends them again, and they end delivered once each, in the order written.
// (The long silence past the send time-out and the heartbeat's limit runs
// in-process on the client's manual clock.)
TEST_F(AppFaultMatrixTest, TwentyMessagesWrittenIntoAStalledConnectionThatDiesEndDeliveredOnce) {
    qv::test::StallingProxy proxy;
    ASSERT_TRUE(proxy.start(server.realtime.port()));
    server.http.setRealtimeOrigin(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    one = qv::test::logIn(path1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    qv::test::openChat(a, d12);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(proxy.connectionsAccepted(), 1);

    const QString prefix = QStringLiteral("静默");
    const QStringList texts = written(prefix, 20);
    proxy.setStalled(true);
    for (const QString& text : texts) {
        qv::test::send(a, text);
        ASSERT_FALSE(HasFailure()) << text.toStdString();
    }
    ASSERT_TRUE(qv::test::waitUntil([&] { return outboxRows(path1) == static_cast<int>(texts.size()); }))
        << outboxRows(path1);
    server.realtime.dropUser(server.demo1);
    EXPECT_TRUE(onScreen(a, prefix, 20).filter(QStringLiteral(" failed")).isEmpty())
        << onScreen(a, prefix, 20).join(u'|').toStdString();
    proxy.setStalled(false);

    ASSERT_TRUE(qv::test::waitUntil([&] { return onServer(prefix).size() >= texts.size(); }, 30000))
        << onServer(prefix).size();
    EXPECT_TRUE(qv::test::waitUntil([&] { return outboxRows(path1) == 0; }, 30000))
        << outboxSummary(path1).toStdString();
    EXPECT_TRUE(qv::test::waitUntil([&] { return allDelivered(onScreen(a, prefix, 20)); }, 30000))
        << onScreen(a, prefix, 20).join(u'|').toStdString();
    EXPECT_EQ(onServer(prefix).join(u' ').toStdString(), texts.join(u' ').toStdString());
    EXPECT_TRUE(qv::test::waitUntil([&] { return inStore(path1, prefix) == texts; })) << inStore(path1, prefix).size();
    EXPECT_GT(proxy.connectionsAccepted(), 1);
}

// The client is killed the moment Enter has been pressed, before or after
// the message leaves, whether or not the server would answer. Started again
// and signed in, the message is sent once, shows once and is stored once.
TEST_F(AppFaultMatrixTest, AClientKilledRightAfterEnterSendsTheMessageOnceWhenStartedAgain) {
    struct Case {
        const char* text;
        bool serverAnswers;
    };
    for (const Case& c : {Case{"刚按下回车就被杀掉", true}, Case{"服务器没接住就被杀掉", false}}) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        one = qv::test::logIn(path1, QStringLiteral("demo1"));
        ASSERT_FALSE(HasFailure());
        qv::test::openChat(*one, d12);
        ASSERT_FALSE(HasFailure());
        server.realtime.setIgnoredTypes(c.serverAnswers ? QStringList{} : QStringList{QStringLiteral("chat_message")});
        qv::test::send(*one, text);
        ASSERT_FALSE(HasFailure());
        one->process.kill();
        ASSERT_TRUE(one->process.waitForFinished(10000));
        server.realtime.setIgnoredTypes({});

        one = qv::test::logIn(path1, QStringLiteral("demo1"));
        ASSERT_FALSE(HasFailure());
        qv::test::openChat(*one, d12);
        ASSERT_FALSE(HasFailure());
        EXPECT_TRUE(qv::test::waitUntil([&] { return onServer(text) == QStringList{text}; }, 20000))
            << onServer(text).size();
        EXPECT_TRUE(qv::test::waitUntil([&] { return outboxRows(path1) == 0; }, 20000));
        EXPECT_TRUE(qv::test::waitUntil([&] { return inStore(path1, text) == QStringList{text}; }));
        EXPECT_TRUE(qv::test::waitUntil([&] {
            const QStringList shown = onScreen(*one, text, 5);
            return shown.size() == 1 && allDelivered(shown);
        })) << onScreen(*one, text, 5).join(u'|').toStdString();
        ASSERT_TRUE(one->quit());
    }
}

}  // namespace
}  // namespace qv
