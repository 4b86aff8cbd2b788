import QtQuick
import Quorvane.Shell
import Quorvane.Chat

// One row of the chat's list, top to bottom: the day header, the
// "以下为新消息" divider, and the message: a plain-text bubble on the
// sender's side with its delivery mark ("已读 3 人" in groups).
Item {
    id: root

    required property int index
    required property string messageId
    required property string clientMessageId
    required property string content
    required property int contentType
    required property bool isMe
    required property string senderName
    required property real seqId
    required property string sendStatus
    required property int readCount
    required property bool highlighted
    required property bool isRecalled
    required property string dayHeader
    required property bool newMessagesDivider
    required property var time
    property bool isGroup: false

    signal resendRequested(string clientMessageId)

    objectName: "chatMessage_" + (messageId.length > 0 ? messageId : clientMessageId)
    height: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 4

        Item {
            width: parent.width
            height: root.dayHeader.length > 0 ? 28 : 0
            visible: height > 0
            Rectangle {
                anchors.centerIn: parent
                width: dayText.implicitWidth + 16
                height: 20
                radius: 10
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                Text {
                    id: dayText
                    objectName: "dayHeader"
                    anchors.centerIn: parent
                    text: root.dayHeader
                    font.pixelSize: 11
                    color: "#8B90A0"
                }
            }
        }

        Row {
            objectName: "newMessagesDivider"
            visible: root.newMessagesDivider
            height: visible ? 24 : 0
            x: 16
            spacing: 8
            Rectangle { width: (root.width - 32 - dividerText.implicitWidth - 16) / 2; height: 0.5; color: "#C8CCD6"; anchors.verticalCenter: parent.verticalCenter }
            Text { id: dividerText; text: "以下为新消息"; font.pixelSize: 11; color: "#8B90A0"; anchors.verticalCenter: parent.verticalCenter }
            Rectangle { width: (root.width - 32 - dividerText.implicitWidth - 16) / 2; height: 0.5; color: "#C8CCD6"; anchors.verticalCenter: parent.verticalCenter }
        }

        Text {
            visible: root.isRecalled
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.isMe ? "你撤回了一条消息" : (root.senderName.length > 0 ? root.senderName : "对方") + "撤回了一条消息"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#8B90A0"
        }

        Item {
            visible: !root.isRecalled
            width: parent.width
            height: visible ? bubbleColumn.implicitHeight : 0

            Column {
                id: bubbleColumn
                anchors.right: root.isMe ? parent.right : undefined
                anchors.left: root.isMe ? undefined : parent.left
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 2

                Text {
                    visible: root.isGroup && !root.isMe && root.senderName.length > 0
                    text: root.senderName
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#8B90A0"
                }
                Rectangle {
                    id: bubble
                    anchors.right: root.isMe ? parent.right : undefined
                    width: Math.min(bubbleText.implicitWidth, root.width * 0.7) + 24
                    height: bubbleText.implicitHeight + 16
                    radius: 10
                    color: root.highlighted ? "#FFF4D6" : root.isMe ? "#D6E6FF" : "white"
                    Text {
                        id: bubbleText
                        objectName: "chatMessageText"
                        x: 12; y: 8
                        width: Math.min(implicitWidth, root.width * 0.7)
                        text: root.contentType === 0 ? root.content : "[消息]"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: AppTheme.titleText
                    }
                }
                MessageStatusIndicator {
                    anchors.right: root.isMe ? parent.right : undefined
                    isMe: root.isMe
                    readByPeer: root.sendStatus === "read"
                    seqId: root.seqId
                    isGroup: root.isGroup
                    groupReadCount: root.readCount
                    sendFailed: root.sendStatus === "failed"
                    clientMessageId: root.clientMessageId
                    timeText: root.time
                    onResendRequested: function(id) { root.resendRequested(id) }
                }
            }
        }
    }
}
