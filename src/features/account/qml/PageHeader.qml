import QtQuick
import Quorvane.Kit

// A page's title bar: the back chevron (when asked for and there is a page
// to return to), then the title.
Item {
    id: header
    property string title
    property bool showBack: true
    // Whether the page can be closed (a pane page or a pushed route).
    property bool canReturn: true
    signal backRequested()

    width: parent ? parent.width : 0
    height: 52

    Rectangle { anchors.fill: parent; color: AppTheme.card }

    Item {
        id: back
        objectName: "pageBackButton"
        visible: header.showBack && header.canReturn
        width: visible ? 48 : 12
        height: parent.height
        AppIcon {
            anchors.centerIn: parent
            name: "chevron"
            rotation: 180
            size: 20
            color: AppTheme.titleText
        }
        MouseArea { anchors.fill: parent; enabled: back.visible; onClicked: header.backRequested() }
    }
    Text {
        textFormat: Text.PlainText
        anchors { left: back.right; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        text: header.title
        elide: Text.ElideRight
        font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
        color: AppTheme.titleText
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppTheme.divider }
}
