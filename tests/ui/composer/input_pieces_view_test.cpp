/*
 * Puts the input bar's pieces in one window without the bar itself and checks what each shows for
 * given inputs. A test sets a property of the window, the bindings carry it to the piece, and
 * item() and text() look up the outcome; a null item means that the piece is not shown. Signal
 * spies catch what the pieces hand back to their owner.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/qml_host_fixture.h"

namespace qv::ui {
namespace {

// The input bar's pieces in one window, fed through the window's properties
// as the input bar feeds them.
const char* kInputPiecesHost = R"(
import QtQuick
import Quorvane.Composer
Window {
    id: win
    width: 480; height: 800; visible: true; color: "#FAFBFD"

    property var members: []
    property string query
    property bool canAll: false
    property var reply: null
    property bool isGroup: false
    property int textLength: 0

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
        InputCharCounter { width: parent.width; length: win.textLength }
        ChatInputToolbar { showVoiceCall: !win.isGroup }
    }
}
)";

class InputPiecesViewTest : public qv::test::QmlHostTest {
protected:
    // Loaded anew for each test, so the properties start from the host's defaults.
    void SetUp() override { load(kInputPiecesHost); }
};

TEST_F(InputPiecesViewTest, TheMentionPickerListsMembersUpTo180PixelsAndHandsOverTheChoice) {
    QQuickItem* picker = item("mentionPicker");
    EXPECT_EQ(picker, nullptr);  // no members and no right to mention all: no room taken
    QVariantList members;
    for (int i = 1; i <= 6; ++i) {
        members.append(
            QVariantMap{{"userId", QStringLiteral("u%1").arg(i)}, {"displayName", QStringLiteral("成员%1").arg(i)}});
    }
    // The user's own entry is in the list to show that the picker leaves it out.
    members.append(QVariantMap{{"userId", "me"}, {"displayName", QStringLiteral("我自己")}});
    set("members", members);
    picker = item("mentionPicker");
    ASSERT_NE(picker, nullptr);
    // One row is 44 high, as the filtered list below shows, so six rows would need 264 and are
    // held at 180.
    EXPECT_EQ(picker->height(), 180);
    EXPECT_EQ(item("mentionRow_me"), nullptr);

    set("canAll", true);
    set("query", QStringLiteral("3"));
    EXPECT_EQ(picker->height(), 44);  // only 成员3
    ASSERT_NE(item("mentionRow_u3"), nullptr);
    // The right to mention all is given by now, but that row is filtered by the query too.
    EXPECT_EQ(item("mentionRow_all"), nullptr);
    // The picker is a QML type with no C++ class to name here, so its signal is given as a string.
    QSignalSpy chosen(picker, SIGNAL(selected(QString, QString)));
    click(item("mentionRow_u3"));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().at(0), "u3");
    EXPECT_EQ(chosen.first().at(1), QStringLiteral("成员3"));

    set("query", QString());
    ASSERT_NE(item("mentionRow_all"), nullptr);
    click(item("mentionRow_all"));
    // The spy still holds the first choice, so the new one is last. The row for everyone passes
    // "all" where the others pass a user id.
    EXPECT_EQ(chosen.last().at(0), "all");
    EXPECT_EQ(chosen.last().at(1), QStringLiteral("所有人"));
}

TEST_F(InputPiecesViewTest, TheInputBarsPiecesFollowTheirInputs) {
    EXPECT_EQ(item("replyBar"), nullptr);
    set("reply", QVariantMap{{"id", "m1"},
                             {"senderId", "me"},
                             {"senderName", ""},
                             {"contentType", 8},
                             {"content", "{\"type\":\"dice\"}"}});
    // The sender is the user, so the bar shows 你 although senderName is empty.
    EXPECT_EQ(text("replySenderName"), QStringLiteral("你"));
    EXPECT_EQ(text("replyPreviewText"), QStringLiteral("[骰子]"));
    QSignalSpy cancel(item("replyBar"), SIGNAL(cancelRequested()));
    click(item("replyCancel"));
    EXPECT_EQ(cancel.count(), 1);

    EXPECT_EQ(item("inputCharCounter"), nullptr);
    set("textLength", 4500);
    // The counter has two thresholds: it is shown at 4500 but not yet marked, and at 5001 it is
    // over the limit.
    EXPECT_EQ(text("inputCharCounter"), "4500/5000");
    EXPECT_FALSE(item("inputCharCounter")->property("overLimit").toBool());
    set("textLength", 5001);
    EXPECT_TRUE(item("inputCharCounter")->property("overLimit").toBool());

    EXPECT_NE(item("voiceCallButton"), nullptr);
    set("isGroup", true);
    // Only the call button depends on isGroup; the other tools stay.
    EXPECT_EQ(item("voiceCallButton"), nullptr);
    EXPECT_NE(item("toolEmoji"), nullptr);
    EXPECT_NE(item("toolFile"), nullptr);
    EXPECT_NE(item("toolMedia"), nullptr);
}

}  // namespace
}  // namespace qv::ui
