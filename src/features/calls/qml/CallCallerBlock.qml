import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Calls

// Who is called or calling: the avatar (in pulsing rings while ringing),
// the name, and the state's text or the running time.
Column {
    id: block
    required property CallService service
    spacing: 0

    PulsingRings {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: block.service.ringing
        CallAvatar { url: block.service.peerAvatar }
    }
    CallAvatar {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !block.service.ringing
        url: block.service.peerAvatar
    }
    Item { width: 1; height: 24 }
    Text {
        textFormat: Text.PlainText
        objectName: "callPeerName"
        anchors.horizontalCenter: parent.horizontalCenter
        text: block.service.peerName
        font.pixelSize: AppTextSizes.headline48
        font.bold: true
        color: AppTheme.onAccent
    }
    Item { width: 1; height: 10 }
    Text {
        textFormat: Text.PlainText
        objectName: "callStatusText"
        anchors.horizontalCenter: parent.horizontalCenter
        text: block.service.stateName === "active" ? block.service.durationText : block.service.statusText
        font.pixelSize: AppTextSizes.body30
        color: AppTheme.onMediaTertiaryText
    }
    Item { width: 1; height: 12; visible: connecting.visible }
    Row {
        id: connecting
        objectName: "callConnectingRow"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: block.service.stateName === "connecting"
        spacing: 8
        BusyIndicator { width: 14; height: 14; running: connecting.visible }
        Text { textFormat: Text.PlainText; text: "连接中..."; font.pixelSize: AppTextSizes.body28; color: AppTheme.onMediaTertiaryText }
    }
}
