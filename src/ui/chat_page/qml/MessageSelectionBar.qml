pragma ComponentBehavior: Bound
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
    color: AppTheme.card
    Rectangle { width: parent.width; height: 0.5; color: AppTheme.divider }

    Row {
        anchors.centerIn: parent
        spacing: Math.max(16, (bar.width - 4 * 72) / 5)
        Repeater {
            model: [
                { name: "selectionReport", label: "举报", icon: "flag", colour: AppTheme.warning, action: "report" },
                { name: "selectionForwardEach", label: "逐条转发", icon: "share", colour: AppTheme.accent, action: "each" },
                { name: "selectionForwardMerged", label: "批量转发", icon: "forwardMerged", colour: AppTheme.accent, action: "merged" },
                { name: "selectionDelete", label: "删除", icon: "trash", colour: AppTheme.danger, action: "delete" }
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
                    // The button's colour at 8 % behind its icon; light grey
                    // while nothing is selected.
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 44; height: 44; radius: width / 2
                        color: button.active ? Qt.rgba(tint.r, tint.g, tint.b, 0.08) : AppTheme.secondaryFill
                        readonly property color tint: button.modelData.colour
                        AppIcon {
                            objectName: button.modelData.name + "Icon"
                            anchors.centerIn: parent
                            name: button.modelData.icon
                            size: 20
                            color: button.active ? button.modelData.colour : AppTheme.secondaryText
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: button.modelData.name + "Label"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: button.modelData.label
                        font.pixelSize: AppTextSizes.caption24
                        color: button.active ? button.modelData.colour : AppTheme.secondaryText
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
