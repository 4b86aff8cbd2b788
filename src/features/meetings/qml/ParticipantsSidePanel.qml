import QtQuick
import Quorvane.Meetings

// The participants on a wide window: a dark strip down the right edge.
Rectangle {
    id: side
    objectName: "participantsSidePanel"
    property string meetingId
    property bool isCreator: false
    signal closeRequested()
    width: 320
    color: "#1A1C24"
    Rectangle { width: 1; height: parent.height; color: Qt.rgba(1, 1, 1, 0.12) }
    MouseArea { anchors.fill: parent }
    Rectangle {
        objectName: "participantsSideClose"
        anchors { right: parent.right; top: parent.top; margins: 12 }
        width: 28; height: 28; radius: 14
        color: Qt.rgba(1, 1, 1, 0.08)
        Text { anchors.centerIn: parent; text: "✕"; font.pixelSize: 14; color: "white" }
        MouseArea { anchors.fill: parent; onClicked: side.closeRequested() }
    }
    ParticipantsPanel {
        anchors { fill: parent; topMargin: 48 }
        meetingId: side.meetingId
        isCreator: side.isCreator
    }
}
