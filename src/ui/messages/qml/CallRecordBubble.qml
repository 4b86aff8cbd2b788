import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// A call record: the call's kind and how it ended; a tap calls again.
// A record that cannot be read draws nothing.
BubbleFrame {
    id: root
    objectName: "callRecordBubble"

    property var row
    signal tapped()

    visible: row.callValid === true
    color: row.bubbleColor ?? AppTheme.otherBubble
    isMe: row.isMe === true
    width: visible ? content.width + 28 : 0
    height: visible ? content.height + 20 : 0

    Row {
        id: content
        x: 14; y: 10
        spacing: 10
        Rectangle {
            width: 36; height: 36; radius: width / 2
            color: root.isMe ? AppTheme.onMediaFillPressed : AppTheme.accentSoft
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.row.callIsVideo ? "📹" : "📞"
                font.pixelSize: AppTextSizes.title40
            }
        }
        Column {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                objectName: "callTitle"
                text: root.row.callTitle ?? ""
                font.pixelSize: AppTextSizes.body30
                font.weight: Font.DemiBold
                color: root.isMe ? AppTheme.mediaBlack : AppTheme.titleText
            }
            Text {
                textFormat: Text.PlainText
                objectName: "callStatus"
                text: root.row.callStatus ?? ""
                font.pixelSize: AppTextSizes.caption24
                color: root.isMe ? AppTheme.textShadow : AppTheme.secondaryText
            }
        }
    }
    MouseArea { anchors.fill: parent; onClicked: root.tapped() }
}
