import QtQuick
import Quorvane.Meetings

// A list of actions at the bottom of the window with "取消" below them;
// every choice closes the sheet first. actions: [{label, name, destructive}].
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
        radius: 16
        color: "white"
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
                font.pixelSize: 13
                color: "#8B90A0"
            }
            Repeater {
                model: sheet.actions
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: modelData.name ?? ""
                    width: column.width; height: 48; radius: 10
                    color: rowArea.pressed ? "#F0F2F8" : "transparent"
                    Text {
                        anchors.centerIn: parent
                        width: parent.width - 24
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 16
                        color: modelData.destructive === true ? "#E5484D" : "#1C1E2B"
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        onClicked: { sheet.close(); sheet.chosen(index) }
                    }
                }
            }
            Rectangle {
                objectName: "meetingSheetCancel"
                width: column.width; height: 48; radius: 10
                color: "#F5F6FA"
                Text { anchors.centerIn: parent; text: sheet.cancelLabel; font.pixelSize: 16; color: "#5C6070" }
                MouseArea { anchors.fill: parent; onClicked: { sheet.close(); sheet.dismissed() } }
            }
        }
    }
}
