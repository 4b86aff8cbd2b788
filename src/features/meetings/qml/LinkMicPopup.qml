import QtQuick
import Quorvane.Meetings

// The link-mic panel from the bottom of the window: the host's for the
// meeting's creator, the member's for everybody else. A click outside
// closes it; nothing is sent on closing.
MeetingModalLayer {
    id: popup
    objectName: "linkMicPopup"
    dismissOnClick: true
    readonly property LinkMicController controller: MeetingControls.linkMic
    Loader {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 360
        active: popup.visible
        sourceComponent: MeetingControls.isCreator ? hostPanel : participantPanel
    }
    Component {
        id: hostPanel
        LinkMicHostPanel { controller: MeetingControls.linkMic; MouseArea { anchors.fill: parent; z: -1 } }
    }
    Component {
        id: participantPanel
        LinkMicParticipantPanel { controller: MeetingControls.linkMic; MouseArea { anchors.fill: parent; z: -1 } }
    }
}
