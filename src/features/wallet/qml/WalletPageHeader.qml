import QtQuick
import Quorvane.Kit

// A wallet page's title bar: the back chevron (unless the page is the root
// of the detail pane), the title, and an optional action at the right.
Item {
    id: header
    property string title
    property bool showBack: true
    property string actionName: ""
    property string actionLabel: ""
    signal backRequested()
    signal actionTapped()

    width: parent ? parent.width : 0
    height: 52

    Rectangle { anchors.fill: parent; color: AppTheme.card }
    Item {
        id: back
        objectName: "walletBackButton"
        visible: header.showBack
        width: visible ? 48 : 12
        height: parent.height
        AppIcon { anchors.centerIn: parent; name: "chevron"; rotation: 180; size: 20; color: AppTheme.titleText }
        MouseArea { anchors.fill: parent; enabled: back.visible; onClicked: header.backRequested() }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "walletPageTitle"
        anchors { left: back.right; right: action.left; verticalCenter: parent.verticalCenter }
        text: header.title
        elide: Text.ElideRight
        font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
        color: AppTheme.titleText
    }
    Item {
        id: action
        objectName: header.actionName
        visible: header.actionLabel.length > 0
        anchors.right: parent.right
        width: visible ? 52 : 12
        height: parent.height
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: header.actionLabel
            font: AppTextStyles.fontAtScale(20, AppTextStyles.textScale)
            color: AppTheme.titleText
        }
        MouseArea { anchors.fill: parent; enabled: action.visible; onClicked: header.actionTapped() }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppTheme.divider }
}
