import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// A call record: the call's kind and how it ended; a tap calls again.
// A record that cannot be read draws nothing.
BubbleFrame {
    id: root
    objectName: "callRecordBubble"

    property bool callValid: false
    property bool callIsVideo: false
    property string callTitle
    property string callStatus
    // Empty for the theme's own colour.
    property string bubbleColor
    signal tapped()

    visible: callValid
    color: bubbleColor !== "" ? bubbleColor : AppTheme.otherBubble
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
                text: root.callIsVideo ? "📹" : "📞"
                font.pixelSize: AppTextSizes.title40
            }
        }
        Column {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                objectName: "callTitle"
                text: root.callTitle
                font.pixelSize: AppTextSizes.body30
                font.weight: Font.DemiBold
                color: root.isMe ? AppTheme.mediaBlack : AppTheme.titleText
            }
            Text {
                textFormat: Text.PlainText
                objectName: "callStatus"
                text: root.callStatus
                font.pixelSize: AppTextSizes.caption24
                color: root.isMe ? AppTheme.textShadow : AppTheme.secondaryText
            }
        }
    }
    MouseArea { anchors.fill: parent; onClicked: root.tapped() }
}
