import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// A tab of an AppTabBar: the label in the tab colour, the accent and a
// short accent bar under it when it is the current one.
TabButton {
    id: tab
    font: AppTextStyles.body28
    implicitHeight: 44
    padding: AppSpacing.s8

    contentItem: Text {
        objectName: "appTabButtonText"
        text: tab.text
        textFormat: Text.PlainText
        font: tab.font
        color: tab.checked ? AppTheme.accent : AppTheme.tabLabel
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        color: tab.down ? AppTheme.inputFill : "transparent"
        Rectangle {
            anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
            visible: tab.checked
            width: AppSpacing.s24
            height: 2
            radius: 1
            color: AppTheme.accent
        }
    }
}
