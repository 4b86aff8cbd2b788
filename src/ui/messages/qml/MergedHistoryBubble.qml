import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// A merged chat history in the list: a 220 px card with the record's title,
// up to three summary lines and the footer "聊天记录"; a tap opens the
// record's viewer.
Rectangle {
    id: root
    objectName: "mergedHistoryBubble"

    property var row
    readonly property bool isMe: row.isMe === true
    readonly property var record: MergedHistoryRules.read(row.text ?? "")
    signal tapped()

    width: 220
    height: column.implicitHeight + 20
    radius: 12
    color: isMe ? "#1A6DFF" : "#F0F2F8"

    Column {
        id: column
        x: 12; y: 10
        width: parent.width - 24
        spacing: 0
        Text {
            objectName: "mergedHistoryTitle"
            width: parent.width
            text: root.record.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: root.isMe ? "white" : "#1C1E2B"
            elide: Text.ElideRight
            bottomPadding: 4
        }
        Repeater {
            model: root.record.summary
            Text {
                required property string modelData
                required property int index
                objectName: "mergedHistorySummary" + index
                width: column.width
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.isMe ? Qt.rgba(1, 1, 1, 0.7) : "#8B90A0"
                elide: Text.ElideRight
                bottomPadding: 3
            }
        }
        Rectangle { width: parent.width; height: 0.5; color: root.isMe ? Qt.rgba(1, 1, 1, 0.3) : "#D8DBE3" }
        Text {
            textFormat: Text.PlainText
            topPadding: 6
            text: "聊天记录"
            font.pixelSize: 11
            color: root.isMe ? Qt.rgba(1, 1, 1, 0.7) : "#8B90A0"
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
