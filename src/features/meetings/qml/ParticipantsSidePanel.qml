import QtQuick
import Quorvane.Meetings
import Quorvane.Kit

// The participants on a wide window: a dark strip down the right edge,
// sliding in from beyond it each time it is made.
Rectangle {
    id: side
    objectName: "participantsSidePanel"
    property string meetingId
    property bool isCreator: false
    // 1 while still beyond the right edge, 0 in place.
    property real slide: 1
    signal closeRequested()
    width: 320
    color: AppTheme.stageSurface
    transform: Translate { x: side.slide * side.width }
    NumberAnimation {
        target: side; property: "slide"; running: true
        from: 1; to: 0; duration: 300
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }
    Rectangle { width: 1; height: parent.height; color: AppTheme.onMediaBorder }
    MouseArea { anchors.fill: parent }
    Rectangle {
        objectName: "participantsSideClose"
        anchors { right: parent.right; top: parent.top; margins: 12 }
        width: 28; height: 28; radius: width / 2
        color: AppTheme.onMediaFill
        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "✕"; font.pixelSize: AppFixedText.glyph14; color: AppTheme.onAccent }
        MouseArea { anchors.fill: parent; onClicked: side.closeRequested() }
    }
    ParticipantsPanel {
        anchors { fill: parent; topMargin: 48 }
        meetingId: side.meetingId
        isCreator: side.isCreator
    }
}
