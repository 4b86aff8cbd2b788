pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// Three dots pulsing one after another while the peer is typing.
Row {
    id: root
    objectName: "typingDots"
    spacing: 3
    property real t: 0

    NumberAnimation {
        target: root
        property: "t"
        from: 0; to: 1
        duration: 1400
        loops: Animation.Infinite
        running: root.visible
    }

    Repeater {
        model: 3
        delegate: Rectangle {
            id: dot
            required property int index
            readonly property real phase: ((root.t - 0.15 * dot.index) % 1 + 1) % 1
            readonly property real v: Math.max(0, Math.min(1, Math.sin(phase * Math.PI)))
            width: 6; height: 6; radius: width / 2
            color: AppTheme.accent
            scale: 0.6 + 0.4 * v
            opacity: 0.3 + 0.7 * v
        }
    }
}
