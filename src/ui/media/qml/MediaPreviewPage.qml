import QtQuick
import Quorvane.Media
import Quorvane.Kit

// The single-video preview: the picture of the page state's session, a
// tap to play or pause, and a save to the Downloads folder.
Rectangle {
    id: page

    // A MediaPreviewPageState, made by whoever opens the page.
    required property var previewState

    color: AppTheme.mediaBlack
    focus: true
    Keys.onEscapePressed: DetailPane.closeDetailPage(page)

    VideoPlaybackView {
        id: playback
        objectName: "previewPlayback"
        anchors.fill: parent
        player: page.previewState.session
        ready: page.previewState.ready
        failed: page.previewState.failed
        onTapped: page.previewState.togglePlayback()
    }
    Rectangle {
        objectName: "previewSaveButton"
        visible: !page.previewState.failed
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 72; height: 32; radius: AppRadius.r16
        color: AppTheme.onMediaFillRaised
        border.color: AppTheme.onMediaBorder
        opacity: page.previewState.saving ? 0.5 : 1.0
        Text {
            anchors.centerIn: parent
            text: "保存"
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.body28
            color: AppTheme.onMediaText
        }
        TapHandler {
            enabled: !page.previewState.saving
            onTapped: page.previewState.requestSave()
        }
    }
    Rectangle {
        objectName: "previewBack"
        x: 16; y: 8
        width: 36; height: 36; radius: width / 2
        color: AppTheme.scrim
        Text {
            anchors.centerIn: parent
            text: "\u2039"
            textFormat: Text.PlainText
            font.pixelSize: AppFixedText.glyph24
            color: AppTheme.onMediaText
        }
        TapHandler { onTapped: DetailPane.closeDetailPage(page) }
    }
}
