import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Messages

// A red packet in the chat: red with a gold "¥" while it can be opened,
// grey once claimed, expired or used up. A tap opens the wallet's dialog.
Rectangle {
    id: bubble
    objectName: "redPacketBubble"

    property bool isMe: false
    // The packet as the message carries it.
    property string messageText
    readonly property var view: WalletBubbles.redPacketView(bubble.messageText, bubble.isMe)

    width: 220
    height: column.height + 24
    radius: AppRadius.r16
    color: card.finished ? AppTheme.controlBorder : AppTheme.danger

    RedPacketCardState { id: card }
    Component.onCompleted: card.start(bubble.messageText)

    function openDialog() {
        if (card.redPacketId === "")
            return
        const url = FeaturePages.urlOf(FeaturePages.RedPacketDialog)
        const component = String(url) !== "" ? Qt.createComponent(url) : null
        if (component === null || component.status !== Component.Ready)
            return
        const dialog = component.createObject(T.Overlay.overlay, { parent: T.Overlay.overlay, redPacketId: card.redPacketId, isMine: bubble.isMe })
        if (dialog === null)
            return
        dialog.closed.connect(function() { dialog.destroy() })
        dialog.open()
    }

    Column {
        id: column
        x: 14; y: 12
        width: parent.width - 28
        spacing: 8
        Row {
            width: parent.width
            spacing: 10
            Rectangle {
                width: 36; height: 36; radius: width / 2
                color: card.finished ? AppTheme.controlBorder : AppTheme.redPacketGold
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "¥"; font: AppTextStyles.fontAtScale(18, AppTextStyles.textScale, 700); color: card.finished ? AppTheme.alertFill : AppTheme.danger }
            }
            Text {
                objectName: "redPacketGreeting"
                width: parent.width - 46
                anchors.verticalCenter: parent.verticalCenter
                text: bubble.view.greeting
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500)
                color: AppTheme.onAccent
            }
        }
        Rectangle { width: parent.width; height: 0.5; color: AppTheme.onMediaFillPressed }
        Text {
            objectName: "redPacketFooter"
            width: parent.width
            text: bubble.view.footer + (card.statusLabel !== "" ? " · " + card.statusLabel : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
            color: AppTheme.alertFill
        }
    }
    MouseArea { anchors.fill: parent; onClicked: bubble.openDialog() }
}
