pragma ComponentBehavior: Bound
import QtQuick

// Three rings that grow from 112 to 168 while they thin and fade, a third
// of a 2.4 s period apart, behind the child (the ringing call's avatar).
Item {
    id: rings
    objectName: "pulsingRings"
    default property alias content: holder.data
    // Driven by the animation below, from 0.
    property real phase

    width: 180
    height: 180
    clip: true

    NumberAnimation on phase { from: 0; to: 1; duration: 2400; loops: Animation.Infinite; running: rings.visible }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            readonly property real x01: (rings.phase + index / 3) % 1
            anchors.centerIn: parent
            width: 112 + 56 * x01
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2.5 - 1.5 * x01
            border.color: Qt.rgba(0x1A / 255, 0x6D / 255, 1, (1 - x01) * 0.45)
        }
    }
    Item { id: holder; anchors.centerIn: parent; width: childrenRect.width; height: childrenRect.height }
}
