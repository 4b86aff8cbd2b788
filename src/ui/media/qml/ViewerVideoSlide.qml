import QtQuick
import Quorvane.Media
import Quorvane.Kit

// One video page of the picture and video viewer. The viewer's video
// state holds the player of the page in view; a Matroska video is offered
// to the system player instead.
Item {
    id: page

    // An ImageViewerVideoState (a page shows nothing while it is null) and
    // this page's index in it.
    required property var videoState
    required property int index

    // Each answer below reads the state's revision itself, so that it is
    // asked again on every change (the revision moves after the views are
    // told, so a copy of it in a property of its own would lag by one).
    function live() { return page.videoState !== null && page.videoState !== undefined }
    readonly property bool external: page.live() && page.videoState.revision >= 0 && page.videoState.hasExternalFile(page.index)

    // A tap on the video: the viewer shows or hides its bars.
    signal tapped()

    VideoPlaybackView {
        id: playback
        objectName: "viewerPlayback" + page.index
        anchors.fill: parent
        visible: !page.external
        player: page.live() && page.videoState.revision >= 0 ? page.videoState.playerObjectAt(page.index) : null
        ready: page.live() && page.videoState.revision >= 0 && page.videoState.isReady(page.index)
        failed: page.live() && page.videoState.revision >= 0 && page.videoState.isFailed(page.index)
        // Play or pause first, then the bars, as one tap.
        onTapped: {
            playState.togglePlay()
            page.tapped()
        }
    }
    // Whether the page's player plays, and its toggle.
    VideoControlBarState {
        id: playState
        player: playback.player
    }
    // Paused or ended: the mark that a tap plays it. It takes no taps.
    Rectangle {
        objectName: "viewerPlayMark" + page.index
        visible: !page.external && playback.ready && !playback.failed && !playState.playing
        anchors.centerIn: parent
        width: 64; height: 64; radius: width / 2
        color: AppTheme.scrimStrong
        Text {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 3
            text: "\u25B6"
            textFormat: Text.PlainText
            font.pixelSize: AppFixedText.glyph30
            color: AppTheme.onAccent
        }
    }
    Column {
        visible: page.external
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            objectName: "viewerSystemPlayer" + page.index
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56; height: 56; radius: width / 2
            color: AppTheme.onMediaFillPressed
            Text {
                anchors.centerIn: parent
                text: "▶"
                textFormat: Text.PlainText
                font.pixelSize: AppFixedText.glyph24
                color: AppTheme.onAccent
            }
            TapHandler {
                onTapped: if (page.videoState) page.videoState.openExternalFile(page.index)
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "用系统播放器播放"
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.body28
            color: AppTheme.onAccent
        }
    }
}
