import QtQuick
import Quorvane.Messages

// Delivery state of one's own messages (failed, sending, read counts,
// ticks) and the time of every message.
Row {
    id: root
    objectName: "statusLine"

    property var row
    property MessageListModel listModel

    spacing: 4
    Text {
        objectName: "statusMark"
        visible: (root.row.statusKind ?? "") !== ""
        font.pixelSize: 11
        text: {
            switch (root.row.statusKind) {
            case "failed": return "❗"
            case "sending": return "◌"
            case "groupRead": return root.row.statusText
            case "read": return "✓✓"
            default: return "✓"
            }
        }
        color: root.row.statusKind === "failed" ? "#E53935"
             : root.row.statusKind === "read" ? "#2E7D32"
             : (root.row.statusKind === "groupRead" && root.row.statusText !== "未读") ? "#1A6DFF" : "#8B90A0"
        MouseArea {
            anchors.fill: parent
            enabled: root.row.statusKind === "failed"
            onClicked: root.listModel.resend(root.row.clientMessageId)
        }
    }
    Text {
        objectName: "timeText"
        text: root.row.timeText ?? ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#8B90A0"
    }
}
