import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Composer

// The chat's input area: the resize strip, the voice-call button of
// one-to-one chats and the message field, whose Enter key is decided by
// the bar's state.
Rectangle {
    id: root
    objectName: "chatInputBar"

    property ChatInputBarState barState

    height: root.barState ? root.barState.inputHeight : 120
    color: "white"

    Rectangle {
        id: strip
        objectName: "inputResizeStrip"
        width: parent.width
        height: 6
        color: "transparent"
        Rectangle {
            anchors.centerIn: parent
            width: 36; height: 3; radius: 1.5
            color: "#D0D5DD"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            property real lastY: 0
            onPressed: function(mouse) { lastY = mouse.y }
            onPositionChanged: function(mouse) {
                if (root.barState) root.barState.resizeInput(mouse.y - lastY)
            }
        }
    }

    Button {
        id: voiceCall
        objectName: "voiceCallButton"
        visible: root.barState !== null && root.barState.showVoiceCall
        text: "语音通话"
        icon.name: "call-start"
        anchors.top: strip.bottom
        anchors.right: parent.right
        anchors.margins: 4
        onClicked: root.barState.startVoiceCall()
    }

    ScrollView {
        anchors.top: voiceCall.visible ? voiceCall.bottom : strip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        TextArea {
            id: field
            objectName: "messageField"
            wrapMode: TextEdit.Wrap
            focus: true
            font.pixelSize: 15
            Keys.onPressed: function(event) {
                if (event.key === Qt.Key_Return && root.barState)
                    event.accepted = root.barState.handleEnterKey(event.key, (event.modifiers & Qt.ShiftModifier) !== 0,
                                                                  field.preeditText.length > 0, field.text)
            }
        }
    }

    Connections {
        target: root.barState
        function onClearInputRequested() { field.clear() }
    }
}
