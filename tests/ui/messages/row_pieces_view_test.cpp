/*
 * Shows the delivery mark, file card, dice face and upload progress in one QML window and checks
 * how they follow its properties. The tests change a window property with set, the bindings pass
 * it on, and the result is read back from items found by name. Signal spies record what clicks ask
 * for.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "im/content/content_types.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"

namespace qv::ui {
namespace {

// The small views a message row shows, in one window, fed through the
// window's properties as the row feeds them.
const char* kRowPiecesHost = R"(
import QtQuick
import Quorvane.Messages
Window {
    id: win
    width: 480; height: 800; visible: true; color: "#FAFBFD"

    property bool isMe: true
    property bool isGroup: false
    property int readers: 0
    property bool failed: false
    property var clientId: null
    property real seqId: 12
    property var fileMessage: ({})
    property real fileSize: 1536
    property int diceValue: 5

    Column {
        width: parent.width
        spacing: 8
        MessageStatusIndicator {
            isMe: win.isMe; readByPeer: false; seqId: win.seqId; isGroup: win.isGroup
            groupReadCount: win.readers; sendFailed: win.failed; clientMessageId: win.clientId; timeText: "09:41"
        }
        FileMessageCard {
            message: win.fileMessage; isMe: true; url: "https://f/report.pdf"; name: "季度报告.pdf"; size: win.fileSize
        }
        DiceFace { value: win.diceValue }
        MediaUploadProgress { width: 160; height: 100; radius: 12; progress: 0.42 }
    }
}
)";

class RowPiecesViewTest : public qv::test::QmlHostTest {
protected:
    // Loads a new window for each test, so the properties one test changes are back at their
    // initial values in the next.
    void SetUp() override { load(kRowPiecesHost); }
};

TEST_F(RowPiecesViewTest, TheDeliveryMarkFollowsTheMessageAndAFailedOneResends) {
    QQuickItem* indicator = item("messageStatusIndicator");
    ASSERT_NE(indicator, nullptr);
    // The signal is known only by name on a QQuickItem pointer, hence the string form of the spy.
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
    // The seq is still the pending one, so clearing the failure leads back to sending, not to
    // sent.
    EXPECT_NE(item("statusMark_sending"), nullptr);
    set("seqId", 12.0);
    set("isGroup", true);
    EXPECT_EQ(text("statusGroupRead"), QStringLiteral("未读"));
    set("readers", 2);
    // The first pop must have ended before the count changes again; otherwise the check after the
    // third reader could see the old animation still running.
    ASSERT_TRUE(qv::test::waitUntil([&] { return !indicator->property("popping").toBool(); }));
    set("readers", 3);
    EXPECT_EQ(text("statusGroupRead"), QStringLiteral("已读 3 人"));
    EXPECT_TRUE(indicator->property("popping").toBool());  // each new count pops in again

    set("isMe", false);
    // Someone else's message has no mark at all, but keeps its time.
    EXPECT_EQ(item("statusMark_"), nullptr);
    EXPECT_EQ(text("statusTime"), "09:41");
}

// The same card goes through three states: no progress in the message, a partial upload and a full
// one. A click is refused only in the partial state.
TEST_F(RowPiecesViewTest, TheFileCardShowsItsUploadAndOpensOnlyOnceUploaded) {
    QQuickItem* card = item("fileMessageCard");
    ASSERT_NE(card, nullptr);
    QSignalSpy open(card, SIGNAL(openRequested(QString, QString, double)));
    // 1536 / 1024 = 1.5.
    EXPECT_EQ(text("fileSubtitle"), "1.5 KB");
    EXPECT_NE(item("fileIconBox"), nullptr);
    EXPECT_EQ(item("fileUploadBar"), nullptr);

    set("fileMessage", QVariantMap{{"uploadProgress", 0.456}});
    // The percentage is cut, not rounded: 45.6 gives 45.
    EXPECT_EQ(text("fileSubtitle"), QStringLiteral("上传中... 45%"));
    EXPECT_NE(item("fileUploadRing"), nullptr);
    EXPECT_NE(item("fileUploadBar"), nullptr);
    click(card);
    EXPECT_EQ(open.count(), 0);

    set("fileMessage", QVariantMap{{"uploadProgress", 1.0}});
    // At 1.0 the upload text and bar are still there, yet the card can already be opened.
    EXPECT_EQ(text("fileSubtitle"), QStringLiteral("上传中... 100%"));
    EXPECT_NE(item("fileUploadBar"), nullptr);
    click(card);
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.first().at(0), "https://f/report.pdf");
    EXPECT_EQ(open.first().at(2).toDouble(), 1536);
    // Sizes beyond 32 bits reach the card whole.
    set("fileMessage", QVariantMap{});
    set("fileSize", 21474836480.0);
    // 20 * 1024^3 = 21474836480, shown with two decimals.
    EXPECT_EQ(text("fileSubtitle"), "20.00 GB");

    EXPECT_EQ(item("diceFace")->property("label").toString(), QStringLiteral("骰子 5 点"));
    set("diceValue", 9);
    // A value of 9 is on no die, so the face and its label both fall back to 1.
    EXPECT_EQ(item("diceFace")->property("face").toInt(), 1);
    EXPECT_EQ(item("diceFace")->property("label").toString(), QStringLiteral("骰子 1 点"));
    EXPECT_EQ(text("mediaUploadPercent"), "42%");
}

}  // namespace
}  // namespace qv::ui
