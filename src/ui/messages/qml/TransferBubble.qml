import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// A points transfer: the amount on an accent card, and who sent it to whom.
Rectangle {
    id: bubble
    objectName: "transferBubble"

    property bool isMe: false
    // The transfer as the message carries it.
    property string messageText
    readonly property var view: WalletBubbles.transferView(bubble.messageText, bubble.isMe)

    width: 220
    height: column.height + 24
    radius: AppRadius.r16
    color: AppTheme.accent

    Column {
        id: column
        x: 14; y: 12
        width: parent.width - 28
        spacing: 6
        Row {
            spacing: 6
            Text { textFormat: Text.PlainText; text: "¥"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 700); color: AppTheme.onAccent }
            Text { textFormat: Text.PlainText; text: "转账"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.onAccent }
        }
        Text { objectName: "transferAmount"; text: bubble.view.amountLine; textFormat: Text.PlainText; font: AppTextStyles.fontAtScale(22, AppTextStyles.textScale, 700); color: AppTheme.onAccent }
        Rectangle { width: parent.width; height: 0.5; color: AppTheme.onMediaFillPressed }
        Text { width: parent.width; text: bubble.view.footer; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.onAccentMuted }
    }
}
