#include <gtest/gtest.h>

#include <QJsonDocument>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::message;
using test::newestIs;
using test::storedRows;

// The message menu driven through two built clients: a right click on a
// row, an action picked in the menu, and what the other client, both
// stores and the server have afterwards.
class AppMessageActionsTest : public test::AppTwoClientsTest {
protected:
    QString d13;
    void SetUp() override {
        test::AppTwoClientsTest::SetUp();
        d13 = server::privateConversationId(server.demo1, server.demo3);
    }

    // Right-clicks the row and picks the menu's entry of that label.
    static void pick(Client& c, int row, const QString& label) {
        ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList %1 right").arg(row)), QStringLiteral("clicked"));
        ASSERT_TRUE(c.waitFor(QStringLiteral("bubbleMenuItem0")));
        // Its entries move while it opens; a user clicks once it stands.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop messageContextMenu settled"), QStringLiteral("value true")))
            << c.ask(QStringLiteral("prop messageContextMenu settled")).toStdString() << " "
            << c.ask(QStringLiteral("prop bubbleMenuItem0 label")).toStdString() << " "
            << c.ask(QStringLiteral("prop messageContextMenu visible")).toStdString();
        int at = -1;
        for (int i = 0; i < 12 && at < 0; ++i) {
            if (c.value(QStringLiteral("prop bubbleMenuItem%1 label").arg(i)) == label) at = i;
        }
        ASSERT_GE(at, 0) << label.toStdString();
        ASSERT_EQ(c.ask(QStringLiteral("click bubbleMenuItem%1").arg(at)), QStringLiteral("clicked"));
        // The action runs once the menu has closed.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("find messageContextMenu"), QStringLiteral("missing")));
    }
    // The forward picker: the conversation's row, then "确认转发".
    static void chooseTarget(Client& c, const QString& conversationId) {
        ASSERT_EQ(c.ask(QStringLiteral("wait forwardTarget_") + conversationId), QStringLiteral("found"));
        // The page takes input once its entrance has ended.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
        ASSERT_EQ(c.ask(QStringLiteral("click forwardTarget_") + conversationId), QStringLiteral("clicked"));
        ASSERT_TRUE(
            c.waitForAnswer(QStringLiteral("prop forwardPickerConfirmText text"), QStringLiteral("value 确认转发")));
        ASSERT_EQ(c.ask(QStringLiteral("click forwardPickerConfirm")), QStringLiteral("clicked"));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("find forwardTargetPicker"), QStringLiteral("missing")));
    }
    // Whether the chat's list has a row of that message.
    static bool lists(Client& c, const QString& messageId) {
        const int count = c.value(QStringLiteral("prop messageList count")).toInt();
        for (int i = 0; i < count; ++i) {
            if (message(c, i, "messageId") == messageId) return true;
        }
        return false;
    }
    static QString storedColumn(const QTemporaryDir& home, const QString& id, const char* column) {
        const auto rows = storedRows(QDir(home.path()).canonicalPath(),
                                     QByteArray("SELECT ") + column + " FROM messages WHERE id = ?", {id});
        return rows.isEmpty() ? QString() : rows.first().value(0);
    }
    QVariantMap serverMessage(const QString& conv, const QString& id) const {
        for (const QVariant& v : server.realtime.storedMessages(conv)) {
            if (v.toMap().value("id").toString() == id) return v.toMap();
        }
        return {};
    }
};

TEST_F(AppMessageActionsTest, RecallAndDeleteFromTheMenuReachTheOtherClientAndBothStores) {
    // A plain member's menu: an operator may delete others' messages for
    // everyone, and demo1 is one on the demo server.
    server.meetings->setOperator(server.demo1, false);
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    test::openChat(b, d12);
    test::send(a, QStringLiteral("马上撤回"));
    ASSERT_TRUE(newestIs(b, QStringLiteral("马上撤回"), QStringLiteral("false")));
    ASSERT_TRUE(test::waitUntil([&] { return message(a, 0, "sendStatus") != u"sending"; }, 15000));
    const QString sent = message(a, 0, "messageId");

    // Recall: both lists show the recall row, both stores mark it.
    pick(a, 0, QStringLiteral("撤回"));
    ASSERT_TRUE(test::waitUntil([&] { return serverMessage(d12, sent).value("isRecalled").toBool(); }, 15000));
    EXPECT_TRUE(
        a.waitForAnswer(QStringLiteral("row messageList 0 objectName"), QStringLiteral("value chatMessage_") + sent));
    EXPECT_TRUE(test::waitUntil([&] {
        return a.value(QStringLiteral("find chatMessage_%1/noticeRow").arg(sent)) == u"found";
    })) << message(a, 0, "isNotice").toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return b.value(QStringLiteral("find chatMessage_%1/noticeRow").arg(sent)) == u"found"; }));
    EXPECT_TRUE(test::waitUntil([&] { return storedColumn(home1, sent, "is_recalled") == u"1"; }));
    EXPECT_TRUE(test::waitUntil([&] { return storedColumn(home2, sent, "is_recalled") == u"1"; }));

    // Delete demo2's message for demo1 only: gone from demo1's list and
    // store, kept by demo2.
    ASSERT_EQ(message(a, 1, "content"), QStringLiteral("周末一起吃饭吗？"));
    const QString peers = message(a, 1, "messageId");
    pick(a, 1, QStringLiteral("删除"));
    ASSERT_EQ(a.ask(QStringLiteral("wait deleteMessageDialog")), QStringLiteral("found"));
    EXPECT_EQ(a.value(QStringLiteral("prop deleteMessageText text")),
              QStringLiteral("确定删除这条消息吗？仅从你这边删除。"));
    ASSERT_EQ(a.ask(QStringLiteral("click deleteMessageConfirm")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return !lists(a, peers); }, 15000));
    EXPECT_TRUE(test::waitUntil([&] { return storedColumn(home1, peers, "is_deleted") == u"1"; }));
    EXPECT_EQ(storedColumn(home2, peers, "is_deleted"), QStringLiteral("0"));
    EXPECT_TRUE(lists(b, peers));
    EXPECT_EQ(server.realtime.framesOfType("message_delete").last().event.value("forAll").toBool(), false);
}

// A message deleted while the server stands still: one whose frame has not
// left (the connection waits for its authentication) is never sent; one whose
// frame the server holds unread is deleted for both sides once the server
// has stored it. Either way the peer ends without it and demo1 never shows it
// again.
TEST_F(AppMessageActionsTest, AMessageDeletedWhileTheServerIsFrozenDoesNotStayWithThePeer) {
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    test::openChat(b, d12);
    const auto listsText = [](Client& c, const QString& text) {
        const int count = c.value(QStringLiteral("prop messageList count")).toInt();
        for (int i = 0; i < count; ++i) {
            if (message(c, i, "content") == text) return true;
        }
        return false;
    };
    const auto serverCopy = [&](const QString& text) {
        for (const QVariant& v : server.realtime.storedMessages(d12)) {
            if (v.toMap().value("content").toString() == text) return v.toMap();
        }
        return QVariantMap();
    };
    const auto deleteNewest = [&](const QString& text) {
        ASSERT_TRUE(test::waitUntil([&] { return message(a, 0, "content") == text; }, 15000));
        ASSERT_EQ(message(a, 0, "sendStatus"), QStringLiteral("sending"));
        pick(a, 0, QStringLiteral("删除"));
        ASSERT_EQ(a.ask(QStringLiteral("wait deleteMessageDialog")), QStringLiteral("found"));
        EXPECT_EQ(a.value(QStringLiteral("prop deleteMessageText text")),
                  QStringLiteral("该消息尚未确认送达，删除后不再发送；如已送达，将同时从双方删除。"));
        ASSERT_EQ(a.ask(QStringLiteral("click deleteMessageConfirm")), QStringLiteral("clicked"));
        EXPECT_TRUE(test::waitUntil([&] { return !listsText(a, text); }));
    };
    // A later message reaches demo2 once the server goes on: what was
    // deleted before it has had its chance to arrive by then.
    const auto sendAfter = [&](const QString& text) {
        test::send(a, text);
        ASSERT_TRUE(newestIs(b, text, QStringLiteral("false")));
    };

    // Not left: the connection is new and its authentication unanswered.
    const QString unsent = QStringLiteral("发出前就删掉");
    server.realtime.freeze();
    server.realtime.dropAll();
    ASSERT_TRUE(test::waitUntil([&] { return server.realtime.frozenFrameTypes().contains(u"auth"); }, 15000));
    test::send(a, unsent);
    deleteNewest(unsent);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(test::waitUntil([&] {
        return storedRows(QDir(home1.path()).canonicalPath(), "SELECT client_message_id FROM pending_messages")
            .isEmpty();
    }));
    server.realtime.resume();
    sendAfter(QStringLiteral("服务器恢复之后"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(serverCopy(unsent).isEmpty());
    for (const auto& frame : server.realtime.framesOfType("chat_message")) {
        EXPECT_NE(frame.event.value("content").toString(), unsent);
    }
    EXPECT_FALSE(listsText(b, unsent));

    // Left: the server holds the frame unread.
    const QString written = QStringLiteral("发出后才删掉");
    server.realtime.freeze();
    test::send(a, written);
    ASSERT_TRUE(test::waitUntil([&] { return server.realtime.frozenFrameTypes().contains(u"chat_message"); }, 15000));
    deleteNewest(written);
    ASSERT_FALSE(HasFailure());
    server.realtime.resume();
    EXPECT_TRUE(test::waitUntil([&] { return serverCopy(written).value("isDeleted").toBool(); }, 15000))
        << serverCopy(written).size();
    sendAfter(QStringLiteral("再一次恢复之后"));
    EXPECT_TRUE(test::waitUntil([&] { return !listsText(b, written); }));
    EXPECT_FALSE(listsText(a, written));
    for (const QStringList& row : storedRows(QDir(home2.path()).canonicalPath(),
                                             "SELECT is_deleted FROM messages WHERE content = ?", {written})) {
        EXPECT_EQ(row.value(0), QStringLiteral("1"));
    }
    EXPECT_TRUE(
        storedRows(QDir(home1.path()).canonicalPath(), "SELECT client_message_id FROM pending_messages").isEmpty());
}

TEST_F(AppMessageActionsTest, ForwardAndMergedForwardArriveAtTheOtherClient) {
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(b, d12);
    ASSERT_TRUE(newestIs(b, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("true")));

    // demo3's message in demo1's chat with demo3, forwarded to demo2.
    test::openChat(a, d13);
    ASSERT_TRUE(newestIs(a, QStringLiteral("明天的会议改到下午三点"), QStringLiteral("false")));
    pick(a, 0, QStringLiteral("转发"));
    chooseTarget(a, d12);
    ASSERT_TRUE(newestIs(b, QStringLiteral("明天的会议改到下午三点"), QStringLiteral("false")));
    const QString copy = message(b, 0, "messageId");
    EXPECT_EQ(serverMessage(d12, copy).value("senderId").toString(), QString::number(server.demo1));
    EXPECT_TRUE(test::waitUntil([&] { return storedColumn(home1, copy, "conversation_id") == d12; }));
    EXPECT_TRUE(test::waitUntil([&] { return storedColumn(home2, copy, "conversation_id") == d12; }));

    // Multi-select of both of this chat's messages, forwarded merged.
    test::send(a, QStringLiteral("好的"));
    ASSERT_TRUE(newestIs(a, QStringLiteral("好的"), QStringLiteral("true")));
    ASSERT_TRUE(test::waitUntil([&] { return message(a, 0, "sendStatus") != u"sending"; }, 15000));
    pick(a, 0, QStringLiteral("多选"));
    ASSERT_EQ(a.ask(QStringLiteral("wait messageSelectionBar")), QStringLiteral("found"));
    ASSERT_EQ(a.ask(QStringLiteral("clickrow messageList 1")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("click selectionForwardMerged")), QStringLiteral("clicked"));
    chooseTarget(a, d12);
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("已批量转发 2 条消息")));
    ASSERT_TRUE(
        test::waitUntil([&] { return b.value(QStringLiteral("find mergedHistoryBubble")) == u"found"; }, 15000));
    const QVariantMap record =
        QJsonDocument::fromJson(server.realtime.storedMessages(d12).last().toMap().value("content").toString().toUtf8())
            .toVariant()
            .toMap();
    EXPECT_EQ(record.value("title").toString(), QStringLiteral("演示用户三的聊天记录"));
    ASSERT_EQ(record.value("messages").toList().size(), 2);
    EXPECT_EQ(record.value("messages").toList().first().toMap().value("content").toString(),
              QStringLiteral("明天的会议改到下午三点"));
    // demo2 opens it: two entries with their senders and times.
    ASSERT_EQ(b.ask(QStringLiteral("click mergedHistoryBubble")), QStringLiteral("clicked"));
    ASSERT_EQ(b.ask(QStringLiteral("wait chatRecordViewerPage")), QStringLiteral("found"));
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop chatRecordList count"), QStringLiteral("value 2")));
    EXPECT_EQ(b.value(QStringLiteral("prop chatRecordEntry0/chatRecordText text")),
              QStringLiteral("明天的会议改到下午三点"));
    EXPECT_FALSE(b.value(QStringLiteral("prop chatRecordEntry0/chatRecordTime text")).isEmpty());
    EXPECT_EQ(b.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_merged_history_viewer.png")),
              QStringLiteral("grabbed"));
}

TEST_F(AppMessageActionsTest, APinFromTheMenuShowsOnBothBarsAndInBothStores) {
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    test::openChat(b, d12);
    ASSERT_TRUE(newestIs(a, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));
    const QString pinned = message(a, 0, "messageId");

    pick(a, 0, QStringLiteral("置顶"));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop pinnedPreview text"), QStringLiteral("value 周末一起吃饭吗？")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop pinnedPreview text"), QStringLiteral("value 周末一起吃饭吗？")));
    const auto storedPins = [&](const QTemporaryDir& home) {
        return test::storedValue(QDir(home.path()).canonicalPath(), d12, "pinned_messages_json");
    };
    EXPECT_TRUE(test::waitUntil([&] { return storedPins(home1).contains(pinned); }));
    EXPECT_TRUE(test::waitUntil([&] { return storedPins(home2).contains(pinned); }));

    // Unpinned from the menu again: both bars empty.
    pick(a, 0, QStringLiteral("取消置顶"));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find pinnedPreview"), QStringLiteral("missing")));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("find pinnedPreview"), QStringLiteral("missing")));
    EXPECT_TRUE(test::waitUntil([&] { return !storedPins(home2).contains(pinned); }));
}

// The menu stands over a still of the window, softened at a bounded size,
// with the pressed bubble sharp at its place; a tap beside the panel (here
// on that bubble) closes it at once, choosing nothing, and the still goes
// with it. Opened again, the menu takes a new still.
TEST_F(AppMessageActionsTest, TheMenuStandsOverASoftenedStillOfTheWindowThatGoesWithIt) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, d12);
    ASSERT_TRUE(newestIs(a, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(a.ask(QStringLiteral("clickrow messageList 0 right")), QStringLiteral("clicked"));
        ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop messageContextMenu settled"), QStringLiteral("value true")));
        EXPECT_EQ(a.value(QStringLiteral("prop messageMenuBackdrop hasPicture")), QStringLiteral("true")) << round;
        EXPECT_EQ(a.value(QStringLiteral("prop messageMenuBubbleCopy hasPicture")), QStringLiteral("true")) << round;
        const int width = a.value(QStringLiteral("prop messageMenuBackdrop pictureWidth")).toInt();
        const int height = a.value(QStringLiteral("prop messageMenuBackdrop pictureHeight")).toInt();
        EXPECT_GT(width, 0);
        EXPECT_LE(std::max(width, height), 480);
        if (round == 0) {
            EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_message_menu_backdrop.png")),
                      QStringLiteral("grabbed"));
        }
        ASSERT_EQ(a.ask(QStringLiteral("click messageMenuBubbleCopy")), QStringLiteral("clicked"));
        // At once: no closing is played.
        EXPECT_EQ(a.ask(QStringLiteral("find messageContextMenu")), QStringLiteral("missing")) << round;
        EXPECT_EQ(a.ask(QStringLiteral("find messageMenuBackdrop")), QStringLiteral("missing")) << round;
        EXPECT_EQ(a.ask(QStringLiteral("find messageSelectionBar")), QStringLiteral("missing")) << round;
    }
}

}  // namespace
}  // namespace qv
