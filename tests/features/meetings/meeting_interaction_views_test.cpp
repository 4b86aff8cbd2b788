// The room's in-room views on screen: the picker's tap sends one reaction
// frame and closes, the chat panel shows others' lines as the plain text
// they wrote and keeps a field of spaces, and the chip names an unknown
// level.

#include <gtest/gtest.h>

#include <QFont>
#include <QQuickItem>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/meetings/meeting_chat_service.h"
#include "features/meetings/meeting_frame_channel.h"
#include "support/fake_meeting_environment.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"

namespace {

const char* kInteractionsHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    id: win
    visible: true; width: 800; height: 700; color: "black"
    property bool pickerShown: true
    property int quality: 9
    NetworkQualityIndicator { x: 8; y: 8; quality: win.quality }
    MeetingChatPanel { x: 0; y: 60; width: 800; height: 420; meetingId: "m1" }
    EmojiReactionPicker {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 20 }
        meetingId: "m1"
        shown: win.pickerShown
        onCloseRequested: win.pickerShown = false
    }
}
)";

class MeetingInteractionViewsTest : public qv::test::QmlHostTest {
protected:
    void SetUp() override {
        qv::PreferencesStore::backend().resetForTests();
        qv::ChatSdk::initialize(qv::SdkConfiguration{});
        auto socket = std::make_shared<qv::test::FakeMeetingSignalling>();
        socket->onSend = [this](const QVariantMap& frame) {
            sent.append(frame);
            return true;
        };
        channel().bind(socket);
    }
    void TearDown() override {
        chat().reset();
        channel().bind(std::make_shared<qv::meetings::NoMeetingSignalling>());
        qv::ChatSdk::resetForTests();
        qv::PreferencesStore::backend().resetForTests();
    }
    static qv::meetings::MeetingFrameChannel& channel() { return qv::meetings::MeetingFrameChannel::instance(); }
    static qv::meetings::MeetingChatService& chat() { return qv::meetings::MeetingChatService::instance(); }

    qv::test::TempHome home;
    QList<QVariantMap> sent;
};

TEST_F(MeetingInteractionViewsTest, ThePickerSendsOneFrameAndClosesAndTheChatShowsPlainText) {
    qv::test::runTask(chat().start(QStringLiteral("m1")));
    load(kInteractionsHost);

    // The chip before any report.
    EXPECT_EQ(item(QStringLiteral("meetingNetworkIndicator"))->property("levelName").toString(),
              QStringLiteral("检测中"));
    EXPECT_EQ(item(QStringLiteral("meetingNetworkIndicator"))->property("bars").toInt(), 0);

    // The emojis in the application's families, a Chinese face before the
    // colour emoji fonts, not the emoji font alone.
    ASSERT_NE(item(QStringLiteral("meetingEmojiPicker")), nullptr);
    const QStringList families = item(QStringLiteral("meetingEmojiGlyph"))->property("font").value<QFont>().families();
    EXPECT_GT(families.indexOf(QStringLiteral("Noto Color Emoji")), families.indexOf(QStringLiteral("PingFang SC")));
    EXPECT_GE(families.indexOf(QStringLiteral("PingFang SC")), 0);

    // "🔥" is the sixth: one frame, and the picker goes.
    click(item(QStringLiteral("meetingEmojiOption5")));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), (QVariantMap{{"type", "emoji_reaction"}, {"meetingId", "m1"}, {"emoji", "🔥"}}));
    EXPECT_FALSE(window->property("pickerShown").toBool());
    ASSERT_TRUE(qv::test::waitUntil([&] { return item(QStringLiteral("meetingEmojiPicker")) == nullptr; }));

    // Others' lines as they wrote them, a nameless one as "未知用户"; the
    // own line carries no name.
    channel().deliver({{"type", "meeting_chat"},
                       {"meetingId", "m1"},
                       {"senderId", "2"},
                       {"senderName", "<i>乙</i>"},
                       {"content", "<img src=x>"},
                       {"timestamp", 1700000000}});
    channel().deliver({{"type", "meeting_chat"}, {"meetingId", "m1"}, {"senderId", "3"}, {"content", "无名"}});
    channel().deliver({{"type", "meeting_chat"}, {"meetingId", "m1"}, {"senderId", "1"}, {"content", "我的"}});
    ASSERT_TRUE(qv::test::waitUntil([&] {
        return qv::test::findVisible(window->contentItem(), QStringLiteral("meetingChatBubbleText")).size() == 3;
    }));
    const auto texts = qv::test::findVisible(window->contentItem(), QStringLiteral("meetingChatBubbleText"));
    const auto names = qv::test::findVisible(window->contentItem(), QStringLiteral("meetingChatBubbleName"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(texts.at(0)->property("text").toString(), QStringLiteral("<img src=x>"));
    EXPECT_EQ(texts.at(0)->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(names.at(0)->property("text").toString(), QStringLiteral("<i>乙</i>"));
    EXPECT_EQ(names.at(0)->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(names.at(1)->property("text").toString(), QStringLiteral("未知用户"));
    EXPECT_EQ(chat().unread(), 0) << "the panel is open";
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), QStringLiteral("meeting-chat-panel.png"));

    // A field of spaces sends nothing and keeps its text; a line goes and
    // the field empties.
    QQuickItem* input = item(QStringLiteral("meetingChatInput"));
    input->setProperty("text", QStringLiteral("   "));
    click(item(QStringLiteral("meetingChatSend")));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("   "));
    input->setProperty("text", QStringLiteral(" 好的 "));
    click(item(QStringLiteral("meetingChatSend")));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().value("content").toString(), QStringLiteral("好的"));
    EXPECT_EQ(input->property("text").toString(), QString());
}

}  // namespace
