import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// An entry of an AppMenu: the body font in the title colour (the danger
// colour for an entry that destroys something), an optional shell icon
// before the text, the input fill under the entry the pointer or the keys
// are on.
MenuItem {
    id: entry

    property string iconName
    property bool destructive

    readonly property color textColor: !enabled ? AppTheme.tabLabel
                                     : destructive ? AppTheme.danger : AppTheme.titleText

    font: AppTextStyles.body28
    implicitHeight: 40
    leftPadding: AppSpacing.s12
    rightPadding: AppSpacing.s12
    spacing: AppSpacing.s8

    contentItem: Row {
        spacing: entry.spacing
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.iconName !== ""
            name: entry.iconName
            size: 18
            color: entry.destructive ? AppTheme.danger : AppTheme.tabLabel
        }
        Text {
            objectName: "appMenuItemText"
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: entry.textColor
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 40
        radius: AppRadius.r4
        color: entry.down || entry.highlighted ? AppTheme.inputFill : "transparent"
    }
}
