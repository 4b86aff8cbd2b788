import QtQuick
import Quorvane.Kit

// One line of the meeting chat: the user's own on the right in blue,
// others' on the left in grey with the sender's name above; the time below.
// Everything others wrote is shown as plain text.
Item {
    id: bubble
    property bool mine: false
    required property string senderId
    required property string senderName
    required property string content
    required property string timeText
    implicitHeight: column.implicitHeight + 8

    Column {
        id: column
        y: 4
        width: Math.min(Math.max(body.implicitWidth + 24, nameText.implicitWidth, time.implicitWidth), bubble.width * 0.75)
        anchors.right: bubble.mine ? parent.right : undefined
        anchors.left: bubble.mine ? undefined : parent.left
        spacing: 3
        Text {
            id: nameText
            objectName: "meetingChatBubbleName"
            visible: !bubble.mine
            width: parent.width
            text: bubble.senderName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: AppTextSizes.caption22
            color: AppTheme.secondaryText
        }
        Rectangle {
            anchors.right: bubble.mine ? parent.right : undefined
            width: Math.min(body.implicitWidth + 24, column.width)
            height: body.implicitHeight + 16
            radius: AppRadius.r12
            color: bubble.mine ? AppTheme.accent : AppTheme.stageControl
            Text {
                id: body
                objectName: "meetingChatBubbleText"
                x: 12; y: 8
                width: Math.min(implicitWidth, column.width - 24)
                text: bubble.content
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTextSizes.body28
                color: AppTheme.onAccent
            }
        }
        Text {
            textFormat: Text.PlainText
            id: time
            anchors.right: bubble.mine ? parent.right : undefined
            visible: text !== ""
            text: bubble.timeText
            font.pixelSize: AppFixedText.mark10
            color: AppTheme.onMediaTertiaryText
        }
    }
}
