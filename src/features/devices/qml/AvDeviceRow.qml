import QtQuick
import Quorvane.Kit

// One device of a list: a round mark, then the name on one line. The
// devices page shows idle rows white; the picker leaves them transparent.
Rectangle {
    id: tile

    property string label: ""
    property bool selected: false
    property color idleColor: "transparent"
    // The picker animates its marks and colours; the devices page does not.
    property bool animated: true
    readonly property bool hovered: hover.hovered
    readonly property bool labelTruncated: labelText.truncated

    signal tapped()

    implicitHeight: 44
    radius: AppRadius.r8
    color: tile.selected ? AppTheme.splash
                         : (tile.hovered ? AppTheme.groupedBackground : tile.idleColor)
    Behavior on color {
        enabled: tile.animated
        ColorAnimation { duration: 100; easing.type: Easing.Bezier; easing.bezierCurve: [0.165, 0.84, 0.44, 1.0, 1, 1] }
    }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tile.tapped() }

    Rectangle {
        id: mark
        objectName: "deviceMark"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 18; height: 18; radius: width / 2
        color: tile.selected ? AppTheme.accent : tile.idleColor
        border.width: tile.selected ? 0 : 1.5
        border.color: AppTheme.secondaryText
        Behavior on color { enabled: tile.animated; ColorAnimation { duration: 100 } }
        Text {
            anchors.centerIn: parent
            visible: tile.selected
            text: "\u2713"
            textFormat: Text.PlainText
            font.pixelSize: AppFixedText.glyph12
            font.bold: true
            color: AppTheme.onAccent
        }
    }

    Text {
        id: labelText
        objectName: "deviceLabel"
        anchors.left: mark.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: tile.label
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: AppTextSizes.body28
        font.weight: tile.selected ? 600 : 400
        color: tile.selected ? AppTheme.accent : AppTheme.titleText
    }
}
