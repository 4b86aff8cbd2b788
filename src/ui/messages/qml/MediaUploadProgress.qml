import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// The veil over a picture or video while it uploads: a ring and the whole
// percentage (clamped to 0..100).
Rectangle {
    id: root
    objectName: "mediaUploadProgress"

    property real progress: 0

    color: AppTheme.scrimStrong

    Rectangle {
        anchors.centerIn: parent
        width: 56; height: 56; radius: width / 2
        color: AppTheme.scrim
        Canvas {
            id: ring
            anchors.centerIn: parent
            width: 48; height: 48
            property real value: Math.max(0, Math.min(1, root.progress))
            onValueChanged: requestPaint()
            onPaint: {
                const c = getContext("2d")
                c.reset()
                c.lineWidth = 2.5
                c.strokeStyle = AppTheme.onMediaTertiaryText
                c.beginPath(); c.arc(24, 24, 22, 0, 2 * Math.PI); c.stroke()
                c.strokeStyle = AppTheme.accent
                c.beginPath(); c.arc(24, 24, 22, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * value); c.stroke()
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "mediaUploadPercent"
            anchors.centerIn: parent
            text: ChatViewRules.uploadPercent(root.progress) + "%"
            color: AppTheme.onAccent
            font.weight: Font.DemiBold
            font.pixelSize: AppTextSizes.caption24
        }
    }
}
