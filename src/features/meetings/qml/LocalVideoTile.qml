import QtQuick
import Quorvane.Media
import Quorvane.Meetings

// The own camera: a view made while the camera is on, whose id goes to the
// media room (which starts the preview once inside); "我" while it is off.
VideoTileFrame {
    id: tile
    objectName: "meetingLocalTile"
    readonly property MeetingMediaRoom room: MeetingPages.room
    Loader {
        anchors.fill: parent
        active: tile.room.cameraOn && tile.visible
        sourceComponent: RtcVideoView {
            objectName: "meetingLocalView"
            mirrored: true
        }
        onLoaded: tile.room.setLocalViewId((item as RtcVideoView).viewId)
    }
    CameraOffTile { visible: !tile.room.cameraOn; name: "我" }
}
