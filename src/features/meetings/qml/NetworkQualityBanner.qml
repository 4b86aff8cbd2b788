import QtQuick
import Quorvane.Meetings
import Quorvane.Kit

// The banner across the stage's top: it slides in for three seconds when
// the connection falls from good to poor or worse, at most every 10 s.
Item {
    id: banner
    objectName: "meetingNetworkBanner"
    property int quality: 0
    readonly property bool shown: bannerState.bannerVisible
    readonly property string message: bannerState.message
    readonly property bool red: bannerState.bannerRed
    height: 40
    visible: progress > 0
    property real progress: bannerState.bannerVisible ? 1 : 0
    Behavior on progress { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

    NetworkQualityBannerState {
        id: bannerState
        quality: banner.quality
    }

    Rectangle {
        id: band
        width: parent.width; height: parent.height
        y: -(1 - banner.progress) * banner.height
        opacity: banner.progress
        radius: AppRadius.r10
        readonly property color tint: banner.red ? AppTheme.danger : AppTheme.warning
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
        Row {
            anchors { left: parent.left; leftMargin: 12; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 8
            Text { textFormat: Text.PlainText; text: "⚠"; font.pixelSize: AppFixedText.glyph16; color: band.tint }
            Text {
                textFormat: Text.PlainText
                objectName: "meetingNetworkBannerText"
                width: parent.width - 24
                text: banner.message
                elide: Text.ElideRight
                font.pixelSize: AppTextSizes.small26
                color: band.tint
            }
        }
    }
}
