import QtQuick
import QtQuick.Window

// The body of the meeting room's chat sheet: 55 % of the window's height,
// holding the meeting's chat panel, whatever the number of messages.
//   meetingId   the meeting
//   chatPanel   the meeting chat panel's component; given meetingId
Item {
    id: root
    objectName: "meetingChatSheet"

    property string meetingId
    property Component chatPanel
    property real windowHeight: Window.height

    width: parent ? parent.width : 0
    height: root.windowHeight * 0.55

    Loader {
        objectName: "meetingChatPanelLoader"
        anchors.fill: parent
        sourceComponent: root.chatPanel
        onLoaded: if (item && item.hasOwnProperty("meetingId")) item.meetingId = Qt.binding(() => root.meetingId)
    }
}
