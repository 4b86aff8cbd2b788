import QtQuick
import Quorvane.Media
import Quorvane.Calls
import Quorvane.Kit

// The full-window page of the one call. It keeps no call state: it draws
// the call service's and the media room's values and calls their verbs.
Rectangle {
    id: page
    objectName: "callPage"
    readonly property CallService service: CallPages.service
    readonly property CallMediaRoom media: service.media
    readonly property string callState: service.stateName
    readonly property string talkTime: service.durationText
    readonly property bool videoInCall: service.video && service.inCall
    readonly property bool showsPreview: service.video && (callState === "outgoing" || callState === "accepting"
                                                           || service.inCall)
    color: AppTheme.stageBackground
    focus: true
    // Escape shrinks the call instead of leaving it behind with no page.
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        page.service.minimize()
    }

    Rectangle {
        anchors.fill: parent
        visible: !page.videoInCall
        gradient: Gradient {
            GradientStop { position: 0.0; color: AppTheme.stageBackground }
            GradientStop { position: 0.35; color: AppTheme.stageSurface }
            GradientStop { position: 0.65; color: AppTheme.accentCard }
            GradientStop { position: 1.0; color: AppTheme.stageBackground }
        }
    }

    // The peer's picture layer of a video call; its view is made when the
    // layer first shows and tells the media room its id.
    Item {
        id: remoteLayer
        objectName: "callRemoteVideo"
        anchors.fill: parent
        visible: page.videoInCall && page.callState !== "ended"
        Loader {
            anchors.fill: parent
            active: remoteLayer.visible
            sourceComponent: RtcVideoView { objectName: "callRemoteView" }
            onLoaded: page.media.onRemoteViewCreated((item as RtcVideoView).viewId, page.media.remoteUserId)
        }
        Column {
            anchors.centerIn: parent
            spacing: 12
            visible: page.media.remoteUserId === "" || !page.media.remoteVideoAvailable
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.media.remoteUserId === "" ? "⏳" : "📷"
                font.pixelSize: AppTextSizes.display64
                color: AppTheme.onMediaTertiaryText
            }
            Text {
                textFormat: Text.PlainText
                objectName: "callRemoteVideoNotice"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.media.remoteUserId === "" ? "等待对方加入…" : "对方已关闭摄像头"
                font.pixelSize: AppTextSizes.body28
                color: AppTheme.onMediaTertiaryText
            }
        }
    }

    Item {
        id: content
        anchors.fill: parent
        visible: page.callState !== "ended"

        Rectangle {
            objectName: "callMinimizeButton"
            x: 16
            y: 16
            width: 36
            height: 36
            radius: width / 2
            visible: page.callState !== "idle"
            color: AppTheme.onMediaFillRaised
            AppIcon { anchors.centerIn: parent; name: "minimize"; size: 18; color: AppTheme.onMediaSecondaryText }
            MouseArea { anchors.fill: parent; onClicked: page.service.minimize() }
        }
        Rectangle {
            objectName: "callCompactStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16 + 36 + 40
            visible: page.videoInCall
            width: compactText.implicitWidth + 24
            height: 30
            radius: height / 2
            color: AppTheme.onMediaFill
            Text {
                textFormat: Text.PlainText
                id: compactText
                objectName: "callCompactStatusText"
                anchors.centerIn: parent
                text: page.callState === "active" ? page.service.durationText : "连接中..."
                font.pixelSize: AppTextSizes.body30
                color: AppTheme.onMediaSecondaryText
            }
        }
        CallCallerBlock {
            service: page.service
            visible: !page.videoInCall
            anchors.horizontalCenter: parent.horizontalCenter
            // A third of the free height above, two thirds below.
            y: Math.max(60, (controls.y - implicitHeight) / 3)
        }
        // The picker's view of the call: its state by name.
        QtObject {
            id: callStateName
            property string state: page.service.stateName
        }
        CallControls {
            id: controls
            service: page.service
            onDevicesRequested: (button) => CallPages.showDevicePicker(button, callStateName)
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 48
        }
    }

    Rectangle {
        objectName: "callLocalPreview"
        visible: page.showsPreview && page.callState !== "ended"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 56
        width: page.width >= 600 ? 140 : 110
        height: page.width >= 600 ? 200 : 160
        radius: AppRadius.r16
        color: AppTheme.stageSurface
        clip: true
        // The own camera, mirrored; made again each time the camera comes
        // back on, which restarts the preview.
        Loader {
            anchors.fill: parent
            active: page.media.cameraOn && parent.visible
            sourceComponent: RtcVideoView {
                objectName: "callLocalView"
                mirrored: true
            }
            onLoaded: page.media.onLocalViewCreated((item as RtcVideoView).viewId, page.service.callType)
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !page.media.cameraOn
            text: "🚫"
            font.pixelSize: AppFixedText.glyph28
            color: AppTheme.onMediaTertiaryText
        }
        MouseArea { anchors.fill: parent; onClicked: page.media.switchCamera() }
    }

    Column {
        objectName: "callEndView"
        anchors.centerIn: parent
        visible: page.callState === "ended"
        CallAvatar { anchors.horizontalCenter: parent.horizontalCenter; url: page.service.peerAvatar }
        Item { width: 1; height: 24 }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.service.peerName
            font.pixelSize: AppTextSizes.headline48
            font.bold: true
            color: AppTheme.onMediaText
        }
        Item { width: 1; height: 16 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: endText.implicitWidth + 32
            height: 34
            radius: height / 2
            color: AppTheme.onMediaFill
            Text {
                textFormat: Text.PlainText
                id: endText
                objectName: "callEndText"
                anchors.centerIn: parent
                text: page.service.endText
                font.pixelSize: AppTextSizes.body30
                color: AppTheme.onMediaSecondaryText
            }
        }
    }
}
