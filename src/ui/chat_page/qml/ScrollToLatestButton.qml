import QtQuick
import Quorvane.Kit

// The round button that brings the list back to the newest message. It
// stays in the tree while hidden and pops in and out.
Rectangle {
    id: root
    objectName: "scrollToLatestButton"

    property bool shown: false
    signal pressed()

    width: 40; height: 40; radius: width / 2
    color: AppTheme.card
    border.color: AppTheme.secondaryFillPressed
    border.width: 1
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 220 } }
    Behavior on scale {
        NumberAnimation {
            duration: 220
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1.0, 1.0]
        }
    }

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: "⌄"
        font.pixelSize: AppFixedText.glyph22
        color: AppTheme.accent
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.shown
        onClicked: root.pressed()
    }
}
