import QtQuick
import Quorvane.Messages

// The quoted message above a reply's text: name and a two-line quote;
// a tap jumps to the quoted message.
Rectangle {
    id: root
    objectName: "replyQuote"

    property var row
    property real maxWidth
    signal tapped()

    readonly property color accent: row.isMe ? "#2C6B3F" : "#0089FF"

    width: Math.min(maxWidth, Math.max(nameText.implicitWidth, quoteText.implicitWidth) + 18)
    height: visible ? column.height + 16 + 6 : 0
    color: "transparent"

    Rectangle {
        width: parent.width
        height: parent.height - 6
        radius: 6
        color: root.row.isMe ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.18) : Qt.rgba(0, 0, 0, 0.05)
        Rectangle { width: 2; height: parent.height; color: root.accent }
        Column {
            id: column
            x: 10; y: 8
            width: parent.width - 18
            Text {
                id: nameText
                objectName: "replyName"
                text: root.row.replyName ?? ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: root.accent
            }
            Text {
                id: quoteText
                objectName: "replyText"
                width: parent.width
                text: root.row.replyText ?? ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                color: root.row.isMe ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.7) : "#8B90A0"
            }
        }
        MouseArea { anchors.fill: parent; onClicked: root.tapped() }
    }
}
