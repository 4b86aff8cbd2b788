// A voice call between two built clients: started from the chat, answered on
// the callee's incoming-call page, both pages talking with sound through the
// local room relay, hung up, and a call record in both stores.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppCallTest : public test::AppTwoClientsTest {
protected:
    // The engine's test sources (a tone, a colour) stand in for devices;
    // each client gets its own, taken from the environment it starts with.
    std::unique_ptr<Client> logInWithSources(const QTemporaryDir& home, const QString& user, const char* colour,
                                             const char* tone) {
        qputenv("QUORVANE_RTC_SOURCES", "test");
        qputenv("QUORVANE_RTC_TEST_COLOUR", colour);
        qputenv("QUORVANE_RTC_TEST_TONE", tone);
        auto c = logIn(home, user);
        qunsetenv("QUORVANE_RTC_SOURCES");
        qunsetenv("QUORVANE_RTC_TEST_COLOUR");
        qunsetenv("QUORVANE_RTC_TEST_TONE");
        return c;
    }
    static QString callState(Client& c) { return c.value(QStringLiteral("prop callPage callState")); }
    // The running time the page shows ("mm:ss"), -1 while it shows none.
    static int talkedSeconds(Client& c) {
        const QStringList parts = c.value(QStringLiteral("prop callStatusText text")).split(QLatin1Char(':'));
        bool minutes = false;
        bool seconds = false;
        const int total = parts.value(0).toInt(&minutes) * 60 + parts.value(1).toInt(&seconds);
        return parts.size() == 2 && minutes && seconds ? total : -1;
    }
    // The record's content in the client's store, once the row holds one.
    QVariantMap storedCallRecord(const QString& home) const {
        const auto rows = test::storedRows(
            home, "SELECT last_message_content_type, last_message_content FROM conversations WHERE id = ?", {d12});
        if (rows.isEmpty() || rows.first().value(0) != u"5") return {};
        return QJsonDocument::fromJson(rows.first().value(1).toUtf8()).object().toVariantMap();
    }
};

TEST_F(AppCallTest, VoiceCallFromTheChatIsAnsweredTalkedAndRecordedOnBothSides) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red", "440");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue", "660");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    const QString homeA = QDir(home1.path()).canonicalPath();
    const QString homeB = QDir(home2.path()).canonicalPath();

    // demo1 calls from the chat's call button, voice.
    const QString peerTitle = test::listValue(a, d12, "title");
    test::openChat(a, d12);
    ASSERT_EQ(a.ask(QStringLiteral("click chatCallButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("callSheetVoice")));
    ASSERT_EQ(a.ask(QStringLiteral("click callSheetVoice")), QStringLiteral("clicked"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("callPage")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop callStatusText text"), QStringLiteral("value 正在呼叫...")));
    EXPECT_EQ(a.value(QStringLiteral("prop callPeerName text")), peerTitle);

    // demo2's incoming-call page rings; it answers.
    ASSERT_TRUE(b.waitFor(QStringLiteral("callPage")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop callStatusText text"), QStringLiteral("value 邀请你语音通话")));
    ASSERT_TRUE(b.waitFor(QStringLiteral("callAcceptButton")));
    // The page takes no input while it slides in.
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(b.ask(QStringLiteral("click callAcceptButton")), QStringLiteral("clicked"));

    // Both reach the talking state: both are in the call's room on the relay
    // and the running time counts.
    EXPECT_TRUE(test::waitUntil([&] { return callState(a) == u"active"; }, 20000)) << callState(a).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return callState(b) == u"active"; }, 20000)) << callState(b).toStdString();
    ASSERT_EQ(server.calls->calls().size(), 1);
    const quint32 room = server.calls->calls().first().roomId;
    EXPECT_EQ(server.rtcRelay.memberCount(room), 2);
    for (Client* side : {&a, &b}) {
        EXPECT_TRUE(test::waitUntil([&] { return talkedSeconds(*side) >= 1; }, 10000));
    }
    EXPECT_TRUE(b.waitFor(QStringLiteral("callHangupButton")));

    // demo1 hangs up: both show the end and close the page; the server
    // knows no call any more.
    ASSERT_EQ(a.ask(QStringLiteral("click callHangupButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return server.calls->calls().isEmpty(); }));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing"), 15000));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing"), 15000));

    // Each store holds the record, talked, voice.
    for (const QString& home : {homeA, homeB}) {
        QVariantMap record;
        EXPECT_TRUE(test::waitUntil([&] {
            record = storedCallRecord(home);
            return !record.isEmpty();
        }, 10000)) << home.toStdString();
        EXPECT_EQ(record.value("reason").toString(), QStringLiteral("completed")) << home.toStdString();
        EXPECT_EQ(record.value("callType").toInt(), 0);
        EXPECT_GE(record.value("duration").toInt(), 1);
    }
    // The list, back on screen, previews it as a voice call.
    EXPECT_TRUE(test::waitUntil([&] { return test::listValue(b, d12, "preview") == u"[语音通话]"; }, 10000))
        << test::listValue(b, d12, "preview").toStdString();
}

}  // namespace
}  // namespace qv
