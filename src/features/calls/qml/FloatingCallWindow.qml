import QtQuick
import Quorvane.Calls
import Quorvane.Kit

// The call shrunk to a bar above every page: who, the state or the running
// time, and the red button. A click brings the call page back; a drag moves
// it, and let go it settles against the nearer side.
Item {
    id: floating
    objectName: "floatingCallWindow"
    readonly property CallService service: CallPages.service
    readonly property string callState: service.stateName
    readonly property bool wide: parent !== null && parent.width >= 600
    property real barX: 16
    property real barY: 100
    anchors.fill: parent
    z: 1000
    visible: callState !== "idle"

    Rectangle {
        id: bar
        objectName: "callFloatingBar"
        width: floating.wide ? 240 : 200
        height: floating.wide ? 72 : 64
        x: Math.max(0, Math.min(floating.barX, floating.width - width))
        y: Math.max(0, Math.min(floating.barY, floating.height - height))
        radius: AppRadius.r16
        color: AppTheme.toastFill

        MouseArea {
            anchors.fill: parent
            enabled: floating.callState !== "ended"
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            property point pressedAt
            property bool dragged: false
            onPressed: function(mouse) { pressedAt = Qt.point(mouse.x, mouse.y); dragged = false }
            onPositionChanged: function(mouse) {
                const dx = mouse.x - pressedAt.x
                const dy = mouse.y - pressedAt.y
                if (Math.abs(dx) + Math.abs(dy) > 4) dragged = true
                if (dragged) {
                    floating.barX = bar.x + dx
                    floating.barY = bar.y + dy
                }
            }
            onReleased: {
                if (dragged)
                    floating.barX = floating.service.floatingSnapX(bar.x, bar.width, floating.width)
            }
            onClicked: if (!dragged) floating.service.restoreFromFloating()
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 10
            spacing: 10
            CallAvatar { size: floating.wide ? 50 : 44; url: floating.service.peerAvatar }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: bar.width - (floating.wide ? 50 : 44) - (floating.wide ? 40 : 36) - 40
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: floating.service.peerName
                    elide: Text.ElideRight
                    font.pixelSize: floating.wide ? AppTextSizes.body28 : AppTextSizes.small26
                    font.weight: Font.DemiBold
                    color: AppTheme.onAccent
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "callFloatingStatus"
                    width: parent.width
                    text: (floating.service.video ? "📹 " : "📞 ") + floating.service.floatingStatusText
                    font.pixelSize: floating.wide ? AppTextSizes.small26 : AppTextSizes.caption24
                    color: floating.callState === "active" ? AppTheme.success : AppTheme.onMediaSecondaryText
                }
            }
        }
        Rectangle {
            objectName: "callFloatingHangup"
            visible: floating.callState !== "ended"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: floating.wide ? 40 : 36
            height: width
            radius: width / 2
            color: AppTheme.danger
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "📞"; rotation: 135; font.pixelSize: floating.wide ? AppFixedText.glyph20 : AppFixedText.glyph18; color: AppTheme.onAccent }
            MouseArea { anchors.fill: parent; onClicked: floating.service.hangup() }
        }
    }
}
