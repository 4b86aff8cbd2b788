import QtQuick
import Quorvane.Kit

// One file of the send-files dialog: the icon of its type, its name, its
// size once it is known, and the button that takes it out of the list. The
// divider under it starts below the text, not below the icon.
Item {
    id: row
    property string name
    property string sizeText
    property string icon
    signal remove()

    height: 56
    FileTypeIcon {
        id: tile
        objectName: "sendFilesTypeIcon"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        kind: row.icon
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: removeButton.left
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.weight: Font.Medium
            color: AppTheme.titleText
        }
        Text {
            textFormat: Text.PlainText
            visible: text !== ""
            text: row.sizeText
            font.pixelSize: AppTextSizes.caption24
            color: AppTheme.tabLabel
        }
    }
    AppButton {
        id: removeButton
        objectName: "sendFilesRemove"
        kind: "icon"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "🗑"
        onClicked: row.remove()
    }
    Rectangle {
        x: 56
        anchors.bottom: parent.bottom
        width: parent.width - 56
        height: 1
        color: AppTheme.divider
    }
}
