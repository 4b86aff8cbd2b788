import QtQuick
import Quorvane.Kit

// The title row of the settings-style pages: a back chevron when asked for
// (it closes the page), the title taking the rest of the row, then an
// optional trailing view.
Item {
    id: header
    property string title
    property bool showBack: true
    property color background: "transparent"
    default property alias trailing: trailingHolder.data
    signal backRequested()

    width: parent ? parent.width : 0
    height: 52

    Rectangle { anchors.fill: parent; color: header.background }

    Item {
        id: back
        objectName: "pageBackButton"
        visible: header.showBack
        width: visible ? 48 : 16
        height: parent.height
        AppIcon {
            anchors.centerIn: parent
            name: "chevron"
            rotation: 180
            size: 20
            color: AppTheme.titleText
        }
        MouseArea {
            anchors.fill: parent
            enabled: back.visible
            onClicked: {
                header.backRequested()
                DetailPane.closeDetailPage(header)
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "settingsPageHeaderTitle"
        anchors { left: back.right; right: trailingHolder.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: header.title
        elide: Text.ElideRight
        font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
        color: AppTheme.titleText
    }
    Item {
        id: trailingHolder
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        width: childrenRect.width
        height: childrenRect.height
    }
}
