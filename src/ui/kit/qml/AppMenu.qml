import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// A pop-up menu in the theme: a card with the divider as its edge and
// rounded corners, the body font; its entries are AppMenuItems.
Menu {
    id: menu
    font: AppTextStyles.body28
    padding: AppSpacing.s4
    delegate: AppMenuItem {}
    background: Rectangle {
        objectName: "appMenuBackground"
        implicitWidth: 160
        implicitHeight: 40
        radius: AppRadius.r8
        color: AppTheme.card
        border.width: 1
        border.color: AppTheme.divider
    }
}
