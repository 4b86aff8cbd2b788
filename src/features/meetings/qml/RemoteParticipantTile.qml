import QtQuick
import Quorvane.Kit
import Quorvane.Media
import Quorvane.Meetings

// One remote member's camera: the view is made with the tile and its id
// handed to the media room, which starts the stream once it is available.
VideoTileFrame {
    id: tile
    property string userId
    property bool started: false
    property string name: userId
    readonly property MeetingMediaRoom room: MeetingPages.room
    objectName: "meetingRemoteTile_" + userId
    // Where the tile's middle is in the window ("x,y"), once measured: for
    // a look at the window's picture.
    property string centre: ""
    function measure() {
        const p = tile.mapToItem(null, tile.width / 2, tile.height / 2)
        centre = Math.round(p.x) + "," + Math.round(p.y)
    }
    RtcVideoView {
        id: view
        objectName: "meetingRemoteView_" + tile.userId
        anchors.fill: parent
        visible: tile.started
        Component.onCompleted: tile.room.setRemoteViewId(tile.userId, viewId)
    }
    CameraOffTile { visible: !tile.started; name: tile.displayName }
    Text {
        visible: tile.started
        x: 8; y: parent.height - height - 8
        text: tile.name
        textFormat: Text.PlainText
        font.pixelSize: AppTextSizes.caption22
        color: AppTheme.onMediaSecondaryText
        style: Text.Outline
        styleColor: AppTheme.textShadow
    }
    property string displayName: name
    // The host's mute is for everybody to see, not only on the hover veil:
    // a member who speaks and is not heard is muted, not broken.
    Rectangle {
        objectName: "meetingTileMuteMark_" + tile.userId
        visible: tileControls.hostMuted
        x: 8; y: 8
        width: 24; height: 24; radius: width / 2
        color: AppTheme.danger
        AppIcon { anchors.centerIn: parent; name: "microphoneOff"; size: 14; color: AppTheme.onAccent }
    }
    MeetingTileControls { id: tileControls; userId: tile.userId; name: tile.name; displayName: tile.displayName }
}
