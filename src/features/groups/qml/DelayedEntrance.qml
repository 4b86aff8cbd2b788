import QtQuick

// Shows its child after a delay: it fades in and slides up from 30 % of
// its height. Nothing runs once the item is gone.
Item {
    id: entrance
    property int delay: 0
    property int duration: 350
    default property alias content: holder.data
    // 0 before the entrance, 1 once it has run.
    property real progress: 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    opacity: progress

    Item {
        id: holder
        width: entrance.width; height: entrance.height
        transform: Translate { y: entrance.height * 0.3 * (1 - slide.value) }
        QtObject { id: slide; property real value: 0 }
    }

    Timer {
        interval: Math.max(1, entrance.delay)
        running: true
        onTriggered: run.start()
    }
    ParallelAnimation {
        id: run
        NumberAnimation {
            target: entrance; property: "progress"; from: 0; to: 1; duration: entrance.duration
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: slide; property: "value"; from: 0; to: 1; duration: entrance.duration
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
        }
    }
}
