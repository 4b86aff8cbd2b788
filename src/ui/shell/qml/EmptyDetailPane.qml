import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The detail pane while it holds no page.
Rectangle {
    objectName: "emptyDetailPane"
    property string message
    color: AppTheme.emptyPane
    Column {
        anchors.centerIn: parent
        spacing: 20
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88; height: 88; radius: 24
            color: Qt.rgba(0x71 / 255, 0x70 / 255, 0xFD / 255, 0.08)
            AppIcon {
                anchors.centerIn: parent
                name: "bubbles"; size: 40
                color: Qt.rgba(0x71 / 255, 0x70 / 255, 0xFD / 255, 0.4)
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "emptyDetailPaneText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.parent.message
            font.family: AppTextStyles.body30.family
            font.pixelSize: AppTextStyles.body30.pixelSize
            font.weight: Font.Medium
            color: AppTheme.secondaryText
        }
    }
}
