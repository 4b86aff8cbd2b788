import QtQuick
import Quorvane.Kit

// A moments page's title bar: the back arrow unless the page is the pane's
// root, the title, and an optional camera action.
Rectangle {
    id: bar
    property string title
    property bool showBack: true
    property bool showCamera: false
    signal back()
    signal titleTapped()
    signal camera()
    height: 52
    color: AppTheme.barBackground

    AppIcon {
        objectName: "momentsBackButton"
        visible: bar.showBack
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        name: "back"; size: 22; color: AppTheme.titleText
        MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: bar.back() }
    }
    Text {
        objectName: "momentsPageTitle"
        anchors.centerIn: parent
        text: bar.title
        textFormat: Text.PlainText
        font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600)
        color: AppTheme.titleText
        MouseArea { anchors.fill: parent; onClicked: bar.titleTapped() }
    }
    AppIcon {
        objectName: "momentsPublishButton"
        visible: bar.showCamera
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        name: "camera"; size: 22; color: AppTheme.titleText
        MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: bar.camera() }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppTheme.divider }
}
