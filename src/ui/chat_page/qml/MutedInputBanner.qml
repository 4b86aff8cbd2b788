import QtQuick
import Quorvane.Kit

// In place of the input bar where the user may not speak in a group.
Item {
    id: root
    objectName: "mutedInputBanner"

    property bool selfMuted: false

    height: 64
    Rectangle {
        anchors { fill: parent; margins: 12 }
        radius: AppRadius.r8
        color: AppTheme.divider
        Text {
            textFormat: Text.PlainText
            objectName: "mutedInputText"
            anchors.centerIn: parent
            text: "🔕 " + (root.selfMuted ? "您已被禁言" : "全员禁言中，仅管理员可发言")
            font.pixelSize: AppTextSizes.body28
            color: AppTheme.secondaryText
        }
    }
}
