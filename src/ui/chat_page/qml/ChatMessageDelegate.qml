import QtQuick
import Quorvane.Kit
import Quorvane.Messages
import Quorvane.ChatPage

// One row of the chat's list, top to bottom: the day header, the
// "以下为新消息" divider, and the message row with its bubble for every
// kind of content, drawn from the row map the page's model made for it.
// Its gestures go to the page state and the controller.
Item {
    id: root

    required property string messageId
    required property string clientMessageId
    required property string content
    required property bool isMe
    required property string sendStatus
    required property int readCount
    required property string dayHeader
    required property bool newMessagesDivider
    required property var row
    property ChatPageState pageState
    property ChatMessageController controller

    // A picture was tapped: the list opens the viewer at it.
    signal mediaRequested(string messageId, var bubble)
    signal fileRequested(string messageId, string url, string name, real size)
    // The row asked for its message menu: the bubble to show again, the
    // pointer in window coordinates.
    signal menuRequested(Item bubble, string messageId, point pointer, bool own)
    // A merged chat history was tapped: its viewer opens.
    signal mergedHistoryRequested(string content)

    objectName: "chatMessage_" + (messageId.length > 0 ? messageId : clientMessageId)
    height: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 0

        Item {
            width: parent.width
            height: root.dayHeader.length > 0 ? 28 : 0
            visible: height > 0
            Rectangle {
                anchors.centerIn: parent
                width: dayText.implicitWidth + 16
                height: 20
                radius: height / 2
                color: AppTheme.pressTint
                Text {
                    textFormat: Text.PlainText
                    id: dayText
                    objectName: "dayHeader"
                    anchors.centerIn: parent
                    text: root.dayHeader
                    font.pixelSize: AppTextSizes.caption22
                    color: AppTheme.secondaryText
                }
            }
        }

        Row {
            objectName: "newMessagesDivider"
            visible: root.newMessagesDivider
            height: visible ? 24 : 0
            x: 16
            spacing: 8
            Rectangle { width: (root.width - 32 - dividerText.implicitWidth - 16) / 2; height: 0.5; color: AppTheme.controlBorder; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; id: dividerText; text: "以下为新消息"; font.pixelSize: AppTextSizes.caption22; color: AppTheme.secondaryText; anchors.verticalCenter: parent.verticalCenter }
            Rectangle { width: (root.width - 32 - dividerText.implicitWidth - 16) / 2; height: 0.5; color: AppTheme.controlBorder; anchors.verticalCenter: parent.verticalCenter }
        }

        MessageItem {
            id: messageRow
            width: parent.width
            row: root.row
            readonly property string rowId: root.row.messageId ?? ""
            onTapped: if (root.pageState !== null) root.pageState.rowTapped(rowId)
            onMenuRequested: function(x, y) {
                root.menuRequested(messageRow.bubbleItem, rowId, messageRow.mapToItem(null, x, y), root.isMe)
            }
            onMergedHistoryTapped: root.mergedHistoryRequested(root.row.text ?? "")
            onAvatarTapped: if (root.pageState !== null) root.pageState.avatarTapped(rowId)
            onAvatarHeld: if (root.pageState !== null) root.pageState.avatarHeld(rowId)
            onLinkActivated: function(link) { if (root.pageState !== null) root.pageState.openLink(link) }
            onQuoteTapped: if (root.pageState !== null && (root.row.replyMessageId ?? "") !== "")
                               root.pageState.jumpToMessage(root.row.replyMessageId)
            onCallRecordTapped: if (root.pageState !== null && root.row.callValid === true)
                                    root.pageState.startCall(root.row.callType ?? 0)
            onResendRequested: function(id) { if (root.controller !== null) root.controller.resendMessage(id) }
            onMediaTapped: if (root.row.bubbleKind === "image" || root.row.bubbleKind === "video")
                               root.mediaRequested(root.messageId, messageRow.bubbleItem)
            onFileOpenRequested: function(url, name, size) { root.fileRequested(root.messageId, url, name, size) }
        }
    }
}
