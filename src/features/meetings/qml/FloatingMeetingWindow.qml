import QtQuick
import Quorvane.Media
import Quorvane.Meetings
import Quorvane.Kit

// The minimised meeting over every page: the own camera, the title and the
// running time. A tap brings the room page back, the red button leaves; a
// drag moves it, and let go it settles against the nearer side.
Item {
    id: floating
    objectName: "floatingMeetingWindow"
    readonly property MeetingState meetingState: MeetingPages.meetingState
    readonly property MeetingMediaRoom room: MeetingPages.room
    readonly property bool wide: width >= 600
    property real posX: 16
    property real posY: 100
    anchors.fill: parent
    z: 1000

    Rectangle {
        id: bar
        objectName: "floatingMeetingBar"
        visible: floating.meetingState.hasMeeting
        width: floating.wide ? 240 : 200
        height: floating.wide ? 72 : 64
        x: Math.max(0, Math.min(floating.posX, floating.width - width))
        y: Math.max(0, Math.min(floating.posY, floating.height - height))
        radius: AppRadius.r16
        color: AppTheme.toastFill

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            property point pressedAt
            property bool dragged: false
            onPressed: function(mouse) { pressedAt = Qt.point(mouse.x, mouse.y); dragged = false }
            onPositionChanged: function(mouse) {
                const dx = mouse.x - pressedAt.x
                const dy = mouse.y - pressedAt.y
                if (Math.abs(dx) + Math.abs(dy) > 4) dragged = true
                if (dragged) {
                    floating.posX += dx
                    floating.posY += dy
                }
            }
            onReleased: {
                if (dragged)
                    floating.posX = floating.posX + bar.width / 2 < floating.width / 2 ? 8 : floating.width - bar.width - 8
            }
            onClicked: if (!dragged) MeetingPages.session.restoreFromFloating()
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: floating.wide ? 12 : 10
            spacing: floating.wide ? 12 : 10
            Rectangle {
                width: floating.wide ? 50 : 44; height: width; radius: AppRadius.r10
                color: AppTheme.stageControl
                clip: true
                Loader {
                    anchors.fill: parent
                    active: floating.room.cameraOn
                    sourceComponent: RtcVideoView { mirrored: true }
                    onLoaded: floating.room.setLocalViewId((item as RtcVideoView).viewId)
                }
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: !floating.room.cameraOn; text: "📹"; font.pixelSize: floating.wide ? AppFixedText.glyph24 : AppFixedText.glyph20 }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: bar.width - (floating.wide ? 50 + 40 + 12 * 3 + 10 : 44 + 36 + 10 * 3 + 8)
                Text {
                    width: parent.width
                    text: floating.meetingState.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: floating.wide ? AppTextSizes.body28 : AppTextSizes.small26
                    font.weight: Font.DemiBold
                    color: AppTheme.onAccent
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "floatingMeetingDuration"
                    text: "📹 " + MeetingPages.duration(floating.meetingState.durationSeconds)
                    font.pixelSize: floating.wide ? AppTextSizes.small26 : AppTextSizes.caption24
                    color: AppTheme.success
                }
            }
        }
        Rectangle {
            objectName: "floatingMeetingHangup"
            anchors { right: parent.right; rightMargin: floating.wide ? 10 : 8; verticalCenter: parent.verticalCenter }
            width: floating.wide ? 40 : 36; height: width; radius: width / 2
            color: AppTheme.danger
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "📞"; font.pixelSize: floating.wide ? AppFixedText.glyph20 : AppFixedText.glyph18 }
            MouseArea { anchors.fill: parent; onClicked: MeetingPages.session.hangUpFromFloating() }
        }
    }
}
