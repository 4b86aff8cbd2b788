import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The strip shown while no server node is reachable; a tap leads to the
// network settings.
Item {
    id: root
    objectName: "nodeWarningBar"

    // The network settings page, pushed on the nearest navigator.
    property Component settingsPage

    NodeWarningState { id: nodeState }

    implicitHeight: nodeState.shown ? strip.implicitHeight : 0
    height: implicitHeight
    visible: nodeState.shown

    Rectangle {
        id: strip
        objectName: "nodeWarningStrip"
        width: root.width
        implicitHeight: row.implicitHeight + 20
        color: AppTheme.warningTint
        Row {
            id: row
            x: 16; y: 10
            width: parent.width - 32
            spacing: 8
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "wifiWarning"; size: 16; color: AppTheme.warningText }
            Text {
                textFormat: Text.PlainText
                objectName: "nodeWarningText"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 16 - 14 - 16
                text: "无可用网络节点，点击进入网络设置"
                font.pixelSize: AppTextSizes.small26; font.weight: Font.Medium
                color: AppTheme.warningText
                elide: Text.ElideRight
            }
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron"; size: 14; color: AppTheme.warningText }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (root.settingsPage) DetailPane.pushRoute(root, root.settingsPage)
        }
    }
}
