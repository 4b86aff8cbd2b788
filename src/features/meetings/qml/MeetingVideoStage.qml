pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Media
import Quorvane.Meetings
import Quorvane.Kit

// The middle of the room: another member's shared screen when there is
// one, the creator's own picture in a live meeting, else the grid of the
// own tile, the own share and one tile per remote member.
Item {
    id: stage
    objectName: "meetingStage"
    property bool isLive: false
    property bool isCreator: false
    readonly property MeetingMediaRoom room: MeetingPages.room
    readonly property bool wide: width >= 600
    readonly property int tileCount: room.remoteTiles.length + 1 + (room.isScreenSharing ? 1 : 0)
    readonly property int columns: MeetingPages.gridColumns(width, tileCount)
    readonly property real margin: wide ? 20 : 16
    readonly property real gap: wide ? 12 : 8
    readonly property real tileWidth: (width - 2 * margin - (columns - 1) * gap) / columns
    readonly property real tileHeight: tileCount === 1 ? tileWidth * 3 / 4 : tileWidth
    readonly property int remoteTileCount: room.remoteTiles.length
    // The height at the top that an overlay (the raised-hand counter) takes;
    // what the stage shows starts below it.
    property real topInset: 0
    readonly property real topMargin: Math.max(margin, topInset > 0 ? topInset + gap : 0)

    Rectangle {
        id: screenView
        objectName: "meetingRemoteScreenShare"
        anchors { fill: parent; margins: 16; topMargin: Math.max(16, stage.topMargin) }
        visible: stage.room.remoteShareUserId !== ""
        color: AppTheme.stageSurface
        radius: AppRadius.r12
        // One view while the share is shown, made again each time it comes
        // back (a Repeater, since a bound file's Loader cannot make it).
        Repeater {
            model: screenView.visible ? 1 : 0
            delegate: RtcVideoView {
                objectName: "meetingRemoteScreenView"
                anchors.fill: parent
                fit: true
                Component.onCompleted: stage.room.startScreenShareView(viewId, stage.room.remoteShareUserId)
            }
        }
        Rectangle {
            x: 8; y: 8
            width: label.implicitWidth + 16; height: 24; radius: height / 2
            color: AppTheme.scrimStrong
            Text {
                id: label
                objectName: "meetingRemoteShareLabel"
                anchors.centerIn: parent
                text: "🖥 " + stage.room.remoteShareLabel
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.caption22
                color: AppTheme.onMediaSecondaryText
            }
        }
    }

    LocalVideoTile {
        visible: !screenView.visible && stage.isLive
        anchors { fill: parent; margins: stage.margin }
    }

    Flickable {
        anchors { fill: parent; margins: stage.margin; topMargin: stage.topMargin }
        visible: !screenView.visible && !stage.isLive
        contentHeight: grid.implicitHeight
        clip: true
        Grid {
            id: grid
            objectName: "meetingGrid"
            columns: stage.columns
            spacing: stage.gap
            LocalVideoTile { width: stage.tileWidth; height: stage.tileHeight }
            VideoTileFrame {
                objectName: "meetingSharingSelfTile"
                visible: stage.room.isScreenSharing
                width: stage.tileWidth; height: stage.tileHeight
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: AppTheme.accentCard }
                    GradientStop { position: 0.5; color: AppTheme.stageSurface }
                    GradientStop { position: 1; color: AppTheme.stageControl }
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 48; height: 48; radius: AppRadius.r12; color: AppTheme.onMediaFillRaised
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "🖥"; font.pixelSize: AppFixedText.glyph22 }
                    }
                    Text { textFormat: Text.PlainText; text: "正在共享屏幕"; font.pixelSize: AppTextSizes.caption22; color: AppTheme.onMediaSecondaryText }
                }
            }
            Repeater {
                model: stage.room.remoteTiles
                delegate: RemoteParticipantTile {
                    required property var modelData
                    width: stage.tileWidth; height: stage.tileHeight
                    userId: modelData.userId
                    started: modelData.started
                    name: modelData.name
                    displayName: modelData.displayName
                }
            }
        }
    }
}
