// Calls between two built clients: started from the chat, answered on the
// callee's incoming-call page, both pages talking with sound (and pictures)
// through the local room relay, hung up, and a call record in both stores.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppCallTest : public test::AppTwoClientsTest {
protected:
    static QString callState(Client& c) { return c.value(QStringLiteral("prop callPage callState")); }
    // The call's running time ("mm:ss") in seconds, -1 when unreadable.
    static int talkedSeconds(Client& c) {
        const QStringList parts = c.value(QStringLiteral("prop callPage talkTime")).split(QLatin1Char(':'));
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
    void callAndAnswer(const char* sheetAction, const QString& ringText);
    // The ringing half of callAndAnswer: demo2's page rings.
    void callAndRing(const char* sheetAction, const QString& ringText);
    void answerAndTalk();
    // Cuts demo2's sockets on the server and waits until demo2's client has
    // signed in again on its own.
    void cutCalleeAndAwaitReconnect() {
        const qsizetype before = server.realtime.connectionsOf(server.demo2).size();
        server.realtime.dropUser(server.demo2);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return server.realtime.connectionsOf(server.demo2).size() > before &&
                       server.realtime.isOnline(server.demo2);
            },
            20000));
    }
    void hangUpAndCheckRecords(Client& side, int callType);
};

// demo1 calls demo2 from the chat (the sheet's voice or video action), demo2
// answers on its incoming-call page, and both pages reach the talking state
// with at least a second counted.
void AppCallTest::callAndAnswer(const char* sheetAction, const QString& ringText) {
    callAndRing(sheetAction, ringText);
    ASSERT_FALSE(HasFailure());
    answerAndTalk();
}

void AppCallTest::callAndRing(const char* sheetAction, const QString& ringText) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red", "440");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue", "660");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;

    const QString peerTitle = test::listValue(a, d12, "title");
    test::openChat(a, d12);
    ASSERT_EQ(a.ask(QStringLiteral("click chatCallButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(a.waitFor(QString::fromLatin1(sheetAction)));
    ASSERT_EQ(a.ask(QStringLiteral("click ") + QString::fromLatin1(sheetAction)), QStringLiteral("clicked"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("callPage")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop callStatusText text"), QStringLiteral("value 正在呼叫...")));
    EXPECT_EQ(a.value(QStringLiteral("prop callPeerName text")), peerTitle);

    ASSERT_TRUE(b.waitFor(QStringLiteral("callPage")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop callStatusText text"), QStringLiteral("value ") + ringText));
}

void AppCallTest::answerAndTalk() {
    Client& a = *one;
    Client& b = *two;
    ASSERT_TRUE(b.waitFor(QStringLiteral("callAcceptButton")));
    // The page takes no input while it slides in.
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(b.ask(QStringLiteral("click callAcceptButton")), QStringLiteral("clicked"));

    // Both are in the call's room on the relay and the running time counts.
    ASSERT_TRUE(test::waitUntil([&] { return callState(a) == u"active"; }, 20000)) << callState(a).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return callState(b) == u"active"; }, 20000)) << callState(b).toStdString();
    ASSERT_EQ(server.calls->calls().size(), 1);
    EXPECT_EQ(server.rtcRelay.memberCount(server.calls->calls().first().roomId), 2);
    for (Client* side : {&a, &b}) {
        EXPECT_TRUE(test::waitUntil([&] { return talkedSeconds(*side) >= 1; }, 10000));
    }
}

// The side hangs up; both show the end and close the page, the server knows
// no call any more, and each store holds the record of a talked call.
void AppCallTest::hangUpAndCheckRecords(Client& side, int callType) {
    ASSERT_TRUE(side.waitFor(QStringLiteral("callHangupButton")));
    ASSERT_TRUE(side.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(side.ask(QStringLiteral("click callHangupButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return server.calls->calls().isEmpty(); }));
    for (Client* c : {one.get(), two.get()}) {
        EXPECT_TRUE(c->waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing"), 15000));
    }
    for (const QTemporaryDir* home : {&home1, &home2}) {
        const QString path = QDir(home->path()).canonicalPath();
        QVariantMap record;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                record = storedCallRecord(path);
                return !record.isEmpty();
            },
            10000))
            << path.toStdString();
        EXPECT_EQ(record.value("reason").toString(), QStringLiteral("completed")) << path.toStdString();
        EXPECT_EQ(record.value("callType").toInt(), callType);
        EXPECT_GE(record.value("duration").toInt(), 1);
    }
}

TEST_F(AppCallTest, VoiceCallFromTheChatIsAnsweredTalkedMinimisedAndRecordedOnBothSides) {
    callAndAnswer("callSheetVoice", QStringLiteral("邀请你语音通话"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;

    // demo1 shrinks the call into the floating bar, which runs the time on,
    // and brings it back with a click.
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(a.ask(QStringLiteral("click callMinimizeButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("callFloatingBar")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing")));
    EXPECT_TRUE(a.value(QStringLiteral("prop callFloatingStatus text")).contains(QLatin1Char(':')))
        << a.value(QStringLiteral("prop callFloatingStatus text")).toStdString();
    ASSERT_EQ(a.ask(QStringLiteral("click callFloatingBar")), QStringLiteral("clicked"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("callPage")));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find callFloatingBar"), QStringLiteral("missing")));
    EXPECT_EQ(callState(a), QStringLiteral("active"));

    hangUpAndCheckRecords(a, 0);
    // The list, back on screen, previews it as a voice call.
    EXPECT_TRUE(test::waitUntil([&] { return test::listValue(b, d12, "preview") == u"[语音通话]"; }, 10000))
        << test::listValue(b, d12, "preview").toStdString();
}

TEST_F(AppCallTest, VideoCallShowsEachSidesPicturesAndTheCalleeHangsUp) {
    callAndAnswer("callSheetVideo", QStringLiteral("邀请你视频通话"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    // Cameras start off unless the user chose otherwise; until a side turns
    // its camera on, the other is told so.
    EXPECT_TRUE(
        a.waitForAnswer(QStringLiteral("prop callRemoteVideoNotice text"), QStringLiteral("value 对方已关闭摄像头")));
    for (Client* side : {&a, &b}) {
        ASSERT_EQ(side->ask(QStringLiteral("click callCameraButton")), QStringLiteral("clicked"));
        EXPECT_TRUE(side->waitFor(QStringLiteral("callLocalView")));
    }
    // Each camera (the test source) reaches the other side's remote view.
    for (Client* side : {&a, &b}) {
        EXPECT_TRUE(test::waitUntil(
            [&] { return side->value(QStringLiteral("prop callRemoteView frameCount")).toInt() > 0; }, 15000))
            << side->value(QStringLiteral("prop callRemoteView frameCount")).toStdString();
    }
    // The middle of each window is the other side's camera: demo2's blue on
    // demo1's screen, demo1's red on demo2's. The pictures are kept.
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    struct Side {
        Client* client;
        const char* picture;
        bool blue;
    };
    for (const Side& side :
         {Side{&a, "app_call_video_active_demo1.png", true}, Side{&b, "app_call_video_active_demo2.png", false}}) {
        const QString path = artefacts + QLatin1Char('/') + QLatin1String(side.picture);
        ASSERT_EQ(side.client->ask(QStringLiteral("grab ") + path), QStringLiteral("grabbed"));
        const QImage shot(path);
        ASSERT_FALSE(shot.isNull()) << path.toStdString();
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        const int wanted = side.blue ? centre.blue() : centre.red();
        const int other = side.blue ? centre.red() : centre.blue();
        EXPECT_GT(wanted, 150) << side.picture << " " << centre.name().toStdString();
        EXPECT_LT(other, 90) << side.picture << " " << centre.name().toStdString();
        EXPECT_LT(centre.green(), 90) << side.picture << " " << centre.name().toStdString();
    }
    // demo1's "设备" opens the device picker over the call, listing the
    // test cameras; the call's end closes it.
    ASSERT_EQ(a.ask(QStringLiteral("click callDevicesButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(a.waitFor(QStringLiteral("deviceSelectionPanel")));
    hangUpAndCheckRecords(b, 1);
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find deviceSelectionPanel"), QStringLiteral("missing")));
    // demo2's list, back on screen, previews the record as a video call.
    EXPECT_TRUE(test::waitUntil([&] { return test::listValue(b, d12, "preview") == u"[视频通话]"; }, 10000))
        << test::listValue(b, d12, "preview").toStdString();
}

// demo2's connection is cut while the call rings and again while it runs;
// each time the client signs in again by itself and the call goes on: the
// server keeps it for the side that is away, demo1 is told nothing, demo2
// answers over its new socket, and the hang-up after the second cut ends the
// call on both sides with a talked record.
TEST_F(AppCallTest, ACallOutlivesTheCalleesCutConnectionWhileRingingAndTalking) {
    callAndRing("callSheetVoice", QStringLiteral("邀请你语音通话"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;

    cutCalleeAndAwaitReconnect();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(callState(a), QStringLiteral("outgoing"));
    EXPECT_EQ(callState(b), QStringLiteral("incoming"));
    ASSERT_EQ(server.calls->calls().size(), 1);
    EXPECT_FALSE(server.calls->calls().first().accepted);

    answerAndTalk();
    ASSERT_FALSE(HasFailure());

    const int talkedBefore = talkedSeconds(a);
    cutCalleeAndAwaitReconnect();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(server.calls->calls().size(), 1);
    EXPECT_TRUE(server.calls->calls().first().accepted);
    for (Client* side : {&a, &b}) {
        EXPECT_EQ(callState(*side), QStringLiteral("active"));
        EXPECT_TRUE(test::waitUntil([&] { return talkedSeconds(*side) > talkedBefore; }, 10000));
    }

    // The hang-up goes over demo2's new socket and reaches demo1.
    hangUpAndCheckRecords(b, 0);
    EXPECT_FALSE(server.realtime.framesOfType(QStringLiteral("call_hangup")).isEmpty());
}

}  // namespace
}  // namespace qv
