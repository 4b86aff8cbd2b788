import QtQuick
import Quorvane.Kit
import Quorvane.Meetings

// A remote tile's per-member controls: on a wide window a veil with the
// buttons while the pointer is over the tile, on a narrow one an action
// sheet on a long press. The host's mute is offered to the creator only;
// silencing on this device to everybody.
Item {
    id: controls
    property string userId
    // The name on the veil, and the one the sheet is titled with.
    property string name
    property string displayName
    readonly property MeetingRoomControls actions: MeetingControls.controls
    readonly property bool wide: LayoutModes.isWide(controls.Window.width > 0 ? controls.Window.width : width)
    readonly property bool creator: MeetingControls.isCreator
    readonly property bool hostMuted: controls.listed(MeetingControls.mute.audioMutedUsers)
    readonly property bool silenced: controls.listed(MeetingPages.room.blockedAudioUsers)
    property bool hovered: false
    function listed(userIds) {
        for (let i = 0; i < userIds.length; ++i) {
            if (userIds[i] === controls.userId)
                return true
        }
        return false
    }
    anchors.fill: parent

    HoverHandler {
        onHoveredChanged: controls.hovered = hovered && controls.wide
    }
    MouseArea {
        anchors.fill: parent
        onPressAndHold: if (!controls.wide) controls.openSheet()
    }

    function openSheet() {
        sheet.actions = actions.tileActions(userId)
        sheet.open()
    }

    Rectangle {
        objectName: "meetingTileControls_" + controls.userId
        anchors.fill: parent
        visible: controls.hovered
        color: AppTheme.scrimStrong
        radius: AppRadius.r12
        Column {
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 10
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: controls.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: AppTextSizes.body28; font.weight: Font.DemiBold
                color: AppTheme.onAccent
            }
            MeetingPillButton {
                objectName: "meetingTileHostMute_" + controls.userId
                anchors.horizontalCenter: parent.horizontalCenter
                visible: controls.creator
                glyph: controls.hostMuted ? "🎙" : "🔇"
                label: controls.hostMuted ? "取消禁音" : "禁音"
                tint: controls.hostMuted ? AppTheme.success : AppTheme.danger
                onTapped: controls.actions.toggleHostMute(controls.userId)
            }
            MeetingPillButton {
                objectName: "meetingTileSilence_" + controls.userId
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: controls.silenced ? "🔊" : "🔈"
                label: controls.silenced ? "取消禁言" : "禁言"
                tint: controls.silenced ? AppTheme.success : AppTheme.warning
                onTapped: controls.actions.toggleSilence(controls.userId)
            }
        }
    }

    MeetingActionSheet {
        id: sheet
        objectName: "meetingTileSheet_" + controls.userId
        parent: controls.Window.contentItem ? controls.Window.contentItem : controls
        title: controls.displayName
        onChosen: function(index) { controls.actions.runTileAction(controls.userId, sheet.actions[index].name) }
    }
}
