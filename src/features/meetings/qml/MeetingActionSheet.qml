pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Kit
import Quorvane.Meetings

// A list of actions at the bottom of the window with "取消" below them;
// every choice closes the sheet first. actions: [{label, name, destructive,
// trailing, trailingColor}]: a trailing text stands after the label in its
// own colour (blue unless given) and is never cut; the label is.
MeetingModalLayer {
    id: sheet
    property string title: ""
    property var actions: []
    property string cancelLabel: "取消"
    signal chosen(int index)
    dismissOnClick: true
    // Actions given just before the sheet opens have their rows made but not
    // yet placed: place them now, so that the first click on a row lands on
    // the row it shows rather than on the layer behind it, which dismisses.
    onVisibleChanged: if (visible) column.forceLayout()

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: column.implicitHeight + 24
        radius: AppRadius.r16
        color: AppTheme.card
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 16; y: 12
            width: parent.width - 32
            spacing: 4
            Text {
                visible: sheet.title !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: sheet.title
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.small26
                color: AppTheme.secondaryText
            }
            Repeater {
                model: sheet.actions
                delegate: Rectangle {
                    id: actionRow
                    required property var modelData
                    required property int index
                    objectName: actionRow.modelData.name ?? ""
                    width: column.width; height: 48; radius: AppRadius.r10
                    color: rowArea.pressed ? AppTheme.otherBubble : "transparent"
                    Row {
                        anchors.centerIn: parent
                        spacing: trailingText.visible ? 12 : 0
                        Text {
                            objectName: (actionRow.modelData.name ?? "") + "Label"
                            width: Math.min(implicitWidth, column.width - 24 - trailingText.width - parent.spacing)
                            text: actionRow.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: AppTextSizes.body32
                            color: actionRow.modelData.destructive === true ? AppTheme.danger : AppTheme.titleText
                        }
                        Text {
                            id: trailingText
                            objectName: (actionRow.modelData.name ?? "") + "Trailing"
                            visible: text !== ""
                            width: visible ? implicitWidth : 0
                            text: actionRow.modelData.trailing ?? ""
                            textFormat: Text.PlainText
                            font.pixelSize: AppTextSizes.body32
                            color: actionRow.modelData.trailingColor ?? AppTheme.accent
                        }
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        onClicked: { sheet.close(); sheet.chosen(actionRow.index) }
                    }
                }
            }
            Rectangle {
                objectName: "meetingSheetCancel"
                width: column.width; height: 48; radius: AppRadius.r10
                color: AppTheme.inputFill
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: sheet.cancelLabel; font.pixelSize: AppTextSizes.body32; color: AppTheme.bodyText }
                MouseArea { anchors.fill: parent; onClicked: { sheet.close(); sheet.dismissed() } }
            }
        }
    }
}
