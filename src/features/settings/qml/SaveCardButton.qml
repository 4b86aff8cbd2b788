import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// "保存到相册", full width; a white spinner while a save runs.
Rectangle {
    id: button
    property bool saving: false
    signal tapped()
    width: parent ? parent.width : 0
    height: 48
    radius: 12
    color: "#1A6DFF"
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !button.saving
        text: "保存到相册"
        color: "white"
        font: AppTextStyles.font(16, 600)
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: button.saving
        running: visible
        width: 24; height: 24
        palette.dark: "white"
    }
    MouseArea { anchors.fill: parent; enabled: !button.saving; onClicked: button.tapped() }
}
