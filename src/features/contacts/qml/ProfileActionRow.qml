import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// One tappable row of a profile's cards: an icon (or a spinner while busy),
// the label and a forward chevron.
Rectangle {
    id: row
    property string label
    property string icon
    property color labelColor: AppTheme.titleText
    property bool busy: false
    property bool chevron: true
    signal tapped()
    height: 52
    color: tap.pressed ? AppTheme.inputFill : "transparent"
    enabled: !busy

    Item {
        id: iconSlot
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 28; height: 28
        visible: row.icon !== "" || row.busy
        Rectangle { anchors.fill: parent; radius: 6; color: Qt.rgba(0.1, 0.43, 1, 0.1); visible: !row.busy }
        AppIcon { anchors.centerIn: parent; visible: !row.busy; name: row.icon; size: 18; color: AppTheme.accent }
        BusyIndicator { anchors.fill: parent; visible: row.busy; running: visible }
    }
    Text {
        textFormat: Text.PlainText
        anchors { left: iconSlot.visible ? iconSlot.right : parent.left; leftMargin: iconSlot.visible ? 12 : 16
                  verticalCenter: parent.verticalCenter }
        text: row.label; font.pixelSize: 16; color: row.labelColor
    }
    Text {
        textFormat: Text.PlainText
        visible: row.chevron
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        text: "›"; font.pixelSize: 20; color: "#B0B4BA"
    }
    TapHandler { id: tap; onTapped: row.tapped() }
}
