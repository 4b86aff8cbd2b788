pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Kit

// A sheet of the viewer rising from the bottom over a dimmed page: its
// rows, a divider and "取消". A row closes the sheet before its action
// runs; a tap beside the sheet only closes it.
Item {
    id: sheet
    objectName: "viewerActionSheet"

    // [[objectName, label], ...]
    property var entries: []
    signal chosen(string name)

    visible: false
    z: 20

    function open(rows) {
        entries = rows
        visible = true
    }
    function close() { visible = false }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent; onClicked: sheet.close() }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: -radius
        height: rows.implicitHeight + 16 + radius
        radius: AppRadius.r16
        color: AppTheme.card
        MouseArea { anchors.fill: parent }  // taps between the rows stay on the sheet

        Column {
            id: rows
            width: parent.width
            Repeater {
                model: sheet.entries
                delegate: Item {
                    required property var modelData
                    width: rows.width
                    height: 52
                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData[1]
                        textFormat: Text.PlainText
                        font.pixelSize: AppTextSizes.body32
                        color: AppTheme.titleText
                    }
                    MouseArea {
                        objectName: parent.modelData[0]
                        anchors.fill: parent
                        onClicked: {
                            const name = parent.modelData[0]
                            sheet.close()
                            sheet.chosen(name)
                        }
                    }
                }
            }
            Rectangle { width: rows.width; height: 6; color: AppTheme.inputFill }
            Item {
                width: rows.width
                height: 52
                Text {
                    anchors.centerIn: parent
                    text: "取消"
                    textFormat: Text.PlainText
                    font.pixelSize: AppTextSizes.body32
                    color: AppTheme.secondaryText
                }
                MouseArea {
                    objectName: "viewerSheetCancel"
                    anchors.fill: parent
                    onClicked: sheet.close()
                }
            }
        }
    }
}
