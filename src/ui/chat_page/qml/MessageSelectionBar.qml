import QtQuick
import Quorvane.Kit

// In multi-select the bar takes the input bar's place: report, forward one
// by one, forward merged, delete; all four wait for a selection.
Rectangle {
    id: bar
    objectName: "messageSelectionBar"

    property int selectedCount: 0
    signal reportRequested()
    signal forwardRequested(bool merged)
    signal deleteRequested()

    height: 84
    color: "white"
    Rectangle { width: parent.width; height: 0.5; color: "#D8DBE3" }

    Row {
        anchors.centerIn: parent
        spacing: Math.max(16, (bar.width - 4 * 72) / 5)
        Repeater {
            model: [
                { name: "selectionReport", label: "举报", colour: "#FF9800", action: "report" },
                { name: "selectionForwardEach", label: "逐条转发", colour: "#1A6DFF", action: "each" },
                { name: "selectionForwardMerged", label: "批量转发", colour: "#1A6DFF", action: "merged" },
                { name: "selectionDelete", label: "删除", colour: "#FF3B30", action: "delete" }
            ]
            Item {
                id: button
                required property var modelData
                objectName: modelData.name
                readonly property bool active: bar.selectedCount > 0
                width: 72
                height: column.height
                opacity: active ? 1 : 0.4
                Column {
                    id: column
                    width: parent.width
                    spacing: 4
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 44; height: 44; radius: 22
                        color: "#ECEEF2"
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: button.modelData.label
                        font.pixelSize: 12
                        color: button.active ? button.modelData.colour : "#8B90A0"
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: button.active
                    onClicked: {
                        if (button.modelData.action === "report") bar.reportRequested()
                        else if (button.modelData.action === "each") bar.forwardRequested(false)
                        else if (button.modelData.action === "merged") bar.forwardRequested(true)
                        else bar.deleteRequested()
                    }
                }
            }
        }
    }
}
