#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "im/api/hook_records.h"
#include "im/content/chat_outbox.h"
#include "im/content/content_types.h"
#include "support/test_support.h"
#include "ui/chat/chat_input_state.h"

namespace qv::ui {
namespace {

// Every small view of the chat screen in one window, fed through the
// window's properties as the chat page will feed them.
const char* kHost = R"(
import QtQuick
import Quorvane.Chat
Window {
    id: win
    width: 480; height: 1500; visible: true; color: "#FAFBFD"

    property var members: []
    property string query
    property bool canAll: false
    property var reply: null
    property bool isMe: true
    property bool isGroup: false
    property int readers: 0
    property bool failed: false
    property var clientId: null
    property real seqId: 12
    property var fileMessage: ({})
    property real fileSize: 1536
    property int diceValue: 5
    property int textLength: 0
    property bool announcementShown: true
    property ChatInputState inputState

    Column {
        width: parent.width
        spacing: 8
        MentionPicker {
            width: parent.width
            members: win.members; myUserId: "me"; query: win.query; canMentionAll: win.canAll
        }
        ReplyBar {
            width: parent.width
            replyTarget: win.reply; myUserId: "me"; conversation: ({"type": 0, "name": "对方"})
        }
        MessageStatusIndicator {
            isMe: win.isMe; readByPeer: false; seqId: win.seqId; isGroup: win.isGroup
            groupReadCount: win.readers; sendFailed: win.failed; clientMessageId: win.clientId; timeText: "09:41"
        }
        FileMessageCard {
            message: win.fileMessage; isMe: true; url: "https://f/report.pdf"; name: "季度报告.pdf"; size: win.fileSize
        }
        DiceFace { value: win.diceValue }
        MediaUploadProgress { width: 160; height: 100; radius: 12; progress: 0.42 }
        InputCharCounter { width: parent.width; length: win.textLength }
        ChatInputToolbar { showVoiceCall: !win.isGroup }
        GroupAnnouncementBanner {
            width: parent.width; shown: win.announcementShown; text: "本周五下午三点开会，请准时参加"
            onCloseRequested: win.announcementShown = false
        }
        ConversationListEmptyState { anchors.horizontalCenter: parent.horizontalCenter }
    }
    MeetingChatSheet {
        anchors.bottom: parent.bottom
        width: parent.width
        meetingId: "m1"
        chatPanel: Component { Rectangle { property string meetingId; objectName: "panel_" + meetingId; color: "#EEF2FF" } }
    }
    FileDropOverlay { anchors.fill: parent; inputState: win.inputState }
}
)";

QList<QQuickItem*> findAll(QQuickItem* from, const QString& name) {
    QList<QQuickItem*> found;
    if (!from) return found;
    if (from->objectName() == name && from->isVisible()) found << from;
    for (QQuickItem* child : from->childItems()) found << findAll(child, name);
    return found;
}

class ChatViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.loadData(kHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override { clearHookRecordsForTests(); }

    QQuickItem* item(const QString& name) {
        const auto all = findAll(window->contentItem(), name);
        return all.isEmpty() ? nullptr : all.first();
    }
    QString text(const QString& name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("(missing)");
    }
    void set(const char* property, const QVariant& value) {
        window->setProperty(property, value);
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void saveArtefact(const QString& fileName) {
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_F(ChatViewsTest, TheDeliveryMarkFollowsTheMessageAndAFailedOneResends) {
    QQuickItem* indicator = item("messageStatusIndicator");
    ASSERT_NE(indicator, nullptr);
    QSignalSpy resend(indicator, SIGNAL(resendRequested(QString)));
    EXPECT_NE(item("statusMark_sent"), nullptr);

    set("failed", true);
    set("seqId", double(PENDING_SEQ_ID));
    ASSERT_NE(item("statusMark_failed"), nullptr);
    click(item("statusFailedMark"));
    EXPECT_EQ(resend.count(), 0);  // no client id: nothing to resend
    set("clientId", "tmp-1");
    click(item("statusFailedMark"));
    ASSERT_EQ(resend.count(), 1);
    EXPECT_EQ(resend.first().at(0), "tmp-1");

    set("failed", false);
    EXPECT_NE(item("statusMark_sending"), nullptr);
    set("seqId", 12.0);
    set("isGroup", true);
    EXPECT_EQ(text("statusGroupRead"), QStringLiteral("未读"));
    set("readers", 2);
    ASSERT_TRUE(test::waitUntil([&] { return !indicator->property("popping").toBool(); }));
    set("readers", 3);
    EXPECT_EQ(text("statusGroupRead"), QStringLiteral("已读 3 人"));
    EXPECT_TRUE(indicator->property("popping").toBool());  // each new count pops in again

    set("isMe", false);
    EXPECT_EQ(item("statusMark_"), nullptr);
    EXPECT_EQ(text("statusTime"), "09:41");
}

TEST_F(ChatViewsTest, TheFileCardShowsItsUploadAndOpensOnlyOnceUploaded) {
    QQuickItem* card = item("fileMessageCard");
    ASSERT_NE(card, nullptr);
    QSignalSpy open(card, SIGNAL(openRequested(QString, QString, double)));
    EXPECT_EQ(text("fileSubtitle"), "1.5 KB");
    EXPECT_NE(item("fileIconBox"), nullptr);
    EXPECT_EQ(item("fileUploadBar"), nullptr);

    set("fileMessage", QVariantMap{{"uploadProgress", 0.456}});
    EXPECT_EQ(text("fileSubtitle"), QStringLiteral("上传中... 45%"));
    EXPECT_NE(item("fileUploadRing"), nullptr);
    EXPECT_NE(item("fileUploadBar"), nullptr);
    click(card);
    EXPECT_EQ(open.count(), 0);

    set("fileMessage", QVariantMap{{"uploadProgress", 1.0}});
    EXPECT_EQ(text("fileSubtitle"), QStringLiteral("上传中... 100%"));
    EXPECT_NE(item("fileUploadBar"), nullptr);
    click(card);
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.first().at(0), "https://f/report.pdf");
    EXPECT_EQ(open.first().at(2).toDouble(), 1536);
    // Sizes beyond 32 bits reach the card whole.
    set("fileMessage", QVariantMap{});
    set("fileSize", 21474836480.0);
    EXPECT_EQ(text("fileSubtitle"), "20.00 GB");

    EXPECT_EQ(item("diceFace")->property("label").toString(), QStringLiteral("骰子 5 点"));
    set("diceValue", 9);
    EXPECT_EQ(item("diceFace")->property("face").toInt(), 1);
    EXPECT_EQ(item("diceFace")->property("label").toString(), QStringLiteral("骰子 1 点"));
    EXPECT_EQ(text("mediaUploadPercent"), "42%");
}

TEST_F(ChatViewsTest, TheMentionPickerListsMembersUpTo180PixelsAndHandsOverTheChoice) {
    QQuickItem* picker = findAll(window->contentItem(), "mentionPicker").value(0);
    EXPECT_EQ(picker, nullptr);  // no members and no right to mention all: no room taken
    QVariantList members;
    for (int i = 1; i <= 6; ++i) {
        members.append(QVariantMap{{"userId", QStringLiteral("u%1").arg(i)}, {"displayName", QStringLiteral("成员%1").arg(i)}});
    }
    members.append(QVariantMap{{"userId", "me"}, {"displayName", QStringLiteral("我自己")}});
    set("members", members);
    picker = item("mentionPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->height(), 180);
    EXPECT_EQ(item("mentionRow_me"), nullptr);

    set("canAll", true);
    set("query", QStringLiteral("3"));
    EXPECT_EQ(picker->height(), 44);  // only 成员3
    ASSERT_NE(item("mentionRow_u3"), nullptr);
    EXPECT_EQ(item("mentionRow_all"), nullptr);
    QSignalSpy chosen(picker, SIGNAL(selected(QString, QString)));
    click(item("mentionRow_u3"));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().at(0), "u3");
    EXPECT_EQ(chosen.first().at(1), QStringLiteral("成员3"));

    set("query", QString());
    ASSERT_NE(item("mentionRow_all"), nullptr);
    click(item("mentionRow_all"));
    EXPECT_EQ(chosen.last().at(0), "all");
    EXPECT_EQ(chosen.last().at(1), QStringLiteral("所有人"));
}

TEST_F(ChatViewsTest, TheInputBarsPiecesFollowTheirInputs) {
    EXPECT_EQ(item("replyBar"), nullptr);
    set("reply", QVariantMap{{"id", "m1"}, {"senderId", "me"}, {"senderName", ""}, {"contentType", 8},
                             {"content", "{\"type\":\"dice\"}"}});
    EXPECT_EQ(text("replySenderName"), QStringLiteral("你"));
    EXPECT_EQ(text("replyPreviewText"), QStringLiteral("[骰子]"));
    QSignalSpy cancel(item("replyBar"), SIGNAL(cancelRequested()));
    click(item("replyCancel"));
    EXPECT_EQ(cancel.count(), 1);

    EXPECT_EQ(item("inputCharCounter"), nullptr);
    set("textLength", 4500);
    EXPECT_EQ(text("inputCharCounter"), "4500/5000");
    EXPECT_FALSE(item("inputCharCounter")->property("overLimit").toBool());
    set("textLength", 5001);
    EXPECT_TRUE(item("inputCharCounter")->property("overLimit").toBool());

    EXPECT_NE(item("voiceCallButton"), nullptr);
    set("isGroup", true);
    EXPECT_EQ(item("voiceCallButton"), nullptr);
    EXPECT_NE(item("toolEmoji"), nullptr);
    EXPECT_NE(item("toolFile"), nullptr);
    EXPECT_NE(item("toolMedia"), nullptr);
}

TEST_F(ChatViewsTest, SmallViewsOfOtherScreens) {
    EXPECT_EQ(text("emptyTitle"), QStringLiteral("暂无消息"));
    EXPECT_EQ(text("emptyHint"), QStringLiteral("快去添加好友聊天吧"));

    QQuickItem* sheet = item("meetingChatSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->height(), 1500 * 0.55);
    EXPECT_NE(item("panel_m1"), nullptr);
    window->resize(480, 1000);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->height() == 550; }));

    // Closing the banner hides it at once; nothing else happens.
    QQuickItem* banner = item("groupAnnouncementBanner");
    ASSERT_NE(banner, nullptr);
    QSignalSpy opened(banner, SIGNAL(openRequested()));
    QSignalSpy closed(banner, SIGNAL(closeRequested()));
    click(item("announcementClose"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(item("groupAnnouncementBanner"), nullptr);
    EXPECT_EQ(banner->height(), 0);
}

TEST_F(ChatViewsTest, TheDropOverlayShowsWhileFilesAreDraggedOver) {
    ChatInputState state;
    set("inputState", QVariant::fromValue(&state));
    EXPECT_EQ(item("fileDropOverlay"), nullptr);
    state.dragEntered();
    QCoreApplication::processEvents();
    ASSERT_NE(item("fileDropOverlay"), nullptr);
    EXPECT_EQ(text("fileDropText"), QStringLiteral("松开以发送文件"));
    saveArtefact(QStringLiteral("chat_small_views.png"));
    state.filesDropped({});
    QCoreApplication::processEvents();
    EXPECT_EQ(item("fileDropOverlay"), nullptr);
}

}  // namespace
}  // namespace qv::ui
