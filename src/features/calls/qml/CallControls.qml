import QtQuick
import Quorvane.Calls

// The call's buttons for its state: toggles and cancel while ringing out or
// answering, reject and accept while ringing here, the full row in a call.
Column {
    id: controls
    required property CallService service
    readonly property CallMediaRoom media: service.media
    readonly property string callState: service.stateName
    readonly property bool ringingOut: callState === "outgoing" || callState === "accepting"
    signal devicesRequested(Item button)
    spacing: 32

    Row {
        objectName: "callToggleRow"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.service.ringing
        spacing: 36
        CallToggleButton {
            objectName: "callMuteToggle"
            label: "静音"; glyph: controls.media.micMuted ? "🔇" : "🎤"; on: !controls.media.micMuted
            onClicked: controls.media.toggleMicrophone()
        }
        CallToggleButton {
            objectName: "callSpeakerToggle"
            label: "扬声器"; glyph: controls.media.speakerOn ? "🔊" : "🔈"; on: controls.media.speakerOn
            onClicked: controls.media.toggleSpeaker()
        }
        CallToggleButton {
            objectName: "callCameraToggle"
            visible: controls.service.video
            label: "摄像头"; glyph: "📹"; on: controls.media.cameraOn
            onClicked: controls.media.toggleCamera()
        }
    }
    CallBigButton {
        objectName: "callCancelButton"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.ringingOut
        label: "取消"
        onClicked: controls.service.hangup()
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.callState === "incoming"
        spacing: 120
        CallBigButton {
            objectName: "callRejectButton"
            label: "拒绝"
            onClicked: controls.service.rejectIncoming()
        }
        CallBigButton {
            objectName: "callAcceptButton"
            label: "接听"
            answer: true
            onClicked: controls.service.acceptIncoming()
        }
    }
    Row {
        objectName: "callInCallRow"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.service.inCall
        spacing: 20
        CallToggleButton {
            objectName: "callMuteButton"
            label: "静音"; glyph: controls.media.micMuted ? "🔇" : "🎤"; on: !controls.media.micMuted
            onClicked: controls.media.toggleMicrophone()
        }
        CallToggleButton {
            objectName: "callSpeakerButton"
            label: "扬声器"; glyph: controls.media.speakerOn ? "🔊" : "🔈"; on: controls.media.speakerOn
            onClicked: controls.media.toggleSpeaker()
        }
        CallToggleButton {
            id: devicesButton
            objectName: "callDevicesButton"
            label: "设备"; glyph: "⚙"
            onClicked: controls.devicesRequested(devicesButton)
        }
        CallToggleButton {
            objectName: "callCameraButton"
            visible: controls.service.video
            label: "摄像头"; glyph: "📹"; on: controls.media.cameraOn
            onClicked: controls.media.toggleCamera()
        }
        CallToggleButton {
            objectName: "callFlipButton"
            visible: controls.service.video
            label: "翻转"; glyph: "🔄"
            onClicked: controls.media.switchCamera()
        }
        CallBigButton {
            objectName: "callHangupButton"
            label: "挂断"
            size: 56
            onClicked: controls.service.hangup()
        }
    }
}
