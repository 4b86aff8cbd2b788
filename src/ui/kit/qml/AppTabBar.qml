import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// A row of AppTabButtons on the card colour, the divider under it.
TabBar {
    id: bar
    font: AppTextStyles.body28
    spacing: 0
    background: Rectangle {
        objectName: "appTabBarBackground"
        color: AppTheme.card
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppTheme.divider
        }
    }
}
