import QtQuick
import QtQuick.Window
import Quorvane.Meetings
import Quorvane.Kit

// The participants on a narrow window: a sheet of two thirds of the height.
Rectangle {
    id: sheet
    objectName: "participantsSheet"
    property string meetingId
    property bool isCreator: false
    height: Window.height * 0.65
    radius: AppRadius.r16
    color: AppTheme.stageSurface
    MouseArea { anchors.fill: parent }
    Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.onMediaFillPressed }
    ParticipantsPanel {
        anchors { fill: parent; topMargin: 20 }
        meetingId: sheet.meetingId
        isCreator: sheet.isCreator
    }
}
