import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The detail pane while it holds no page.
Rectangle {
    id: pane
    objectName: "emptyDetailPane"
    property string message
    color: AppTheme.emptyPane
    Column {
        anchors.centerIn: parent
        spacing: 20
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88; height: 88; radius: AppRadius.r24
            color: AppTheme.accentSoft
            AppIcon {
                anchors.centerIn: parent
                name: "bubbles"; size: 40
                color: AppTheme.accent
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "emptyDetailPaneText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: pane.message
            font.family: AppTextStyles.body30.family
            font.pixelSize: AppTextStyles.body30.pixelSize
            font.weight: Font.Medium
            color: AppTheme.secondaryText
        }
    }
}
