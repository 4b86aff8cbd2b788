import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// The bubble's shape: 18 px corners with a 6 px one at the sender's side
// (bottom right for own bubbles, bottom left for others), or 10 px all round.
Item {
    id: root

    property color color: AppTheme.otherBubble
    property bool isMe: false
    property bool uniform: false
    property color borderColor: "transparent"
    default property alias content: holder.data

    Rectangle {
        anchors.fill: parent
        radius: root.uniform ? AppRadius.r10 : AppRadius.r18
        color: root.color
        border.width: root.borderColor.a > 0 ? 1 : 0
        border.color: root.borderColor
    }
    Rectangle {
        visible: !root.uniform
        width: 18
        height: 18
        radius: AppRadius.r6
        color: root.color
        anchors.bottom: parent.bottom
        anchors.left: root.isMe ? undefined : parent.left
        anchors.right: root.isMe ? parent.right : undefined
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
