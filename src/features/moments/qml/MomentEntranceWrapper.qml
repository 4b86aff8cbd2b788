import QtQuick

// The staggered entrance of a list item: the first eight fade, rise and
// grow in one after the other, 50 ms apart; later ones appear at once.
Item {
    id: wrapper
    property int index: 0
    default property alias content: holder.data
    implicitHeight: holder.childrenRect.height
    readonly property bool animates: index < 8
    property real progress: animates ? 0 : 1

    Item {
        id: holder
        width: wrapper.width
        height: childrenRect.height
        opacity: wrapper.progress
        y: (1 - wrapper.progress) * 0.06 * height
        scale: 0.97 + 0.03 * wrapper.progress
    }
    SequentialAnimation {
        running: wrapper.animates
        PauseAnimation { duration: 50 * wrapper.index }
        NumberAnimation {
            target: wrapper; property: "progress"; to: 1; duration: 400
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.165, 0.84, 0.44, 1.0, 1, 1]
        }
    }
}
