import QtQuick
import Quorvane.Kit

// One entry above the contact list: a coloured round icon, the label, an
// optional badge and a chevron; the whole tile is the tap target.
Rectangle {
    id: tile
    property string label
    property string icon
    property color iconColor
    property string badge
    // Room kept at the right for the index bar over the list.
    property real trailingInset: 28
    signal tapped()

    height: 56
    color: tapArea.pressed ? AppTheme.inputFill : "transparent"

    Rectangle {
        id: circle
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 36; height: 36; radius: width / 2
        color: tile.iconColor
        AppIcon { anchors.centerIn: parent; name: tile.icon; color: AppTheme.onAccent; size: 20 }
    }
    Text {
        textFormat: Text.PlainText
        anchors { left: circle.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
        text: tile.label
        font.pixelSize: AppTextSizes.body32
        color: AppTheme.titleText
    }
    Rectangle {
        objectName: tile.objectName + "Badge"
        visible: tile.badge !== ""
        anchors { right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        height: 18; radius: height / 2
        width: Math.max(18, badgeText.implicitWidth + 10)
        color: AppTheme.danger
        Text { textFormat: Text.PlainText; id: badgeText; anchors.centerIn: parent; text: tile.badge; color: AppTheme.onAccent; font.pixelSize: AppTextSizes.caption22 }
    }
    Text {
        textFormat: Text.PlainText
        id: chevron
        anchors { right: parent.right; rightMargin: tile.trailingInset; verticalCenter: parent.verticalCenter }
        text: "›"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.placeholderText
    }
    MouseArea { id: tapArea; anchors.fill: parent; onClicked: tile.tapped() }
}
