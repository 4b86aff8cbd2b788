import QtQuick
import Quorvane.Kit

// One item of the anchored popup menu of the conversation list's "+" button.
Rectangle {
    id: tile

    // An icon of the set (IconSet).
    property string icon: ""
    property string label: ""
    readonly property bool hovered: hover.hovered

    // The popup closes first, then the item's own action runs.
    signal closeRequested()
    signal activated()

    implicitWidth: 180
    implicitHeight: 40
    radius: 6
    color: tile.hovered ? AppTheme.onMediaFillRaised : "transparent"
    Behavior on color {
        ColorAnimation { duration: 100; easing.type: Easing.Bezier; easing.bezierCurve: [0.165, 0.84, 0.44, 1.0, 1, 1] }
    }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        onTapped: {
            tile.closeRequested()
            tile.activated()
        }
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 10
        spacing: 12
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: tile.icon
            size: 16
            color: AppTheme.onAccent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 16 - 12 - 12 - chevron.width
            text: tile.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.Medium
            color: AppTheme.onAccent
        }
        Text {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            text: "\u203A"
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: AppTheme.onMediaTertiaryText
        }
    }
}
