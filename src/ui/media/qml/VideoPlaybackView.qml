import QtQuick
import Quorvane.Media
import Quorvane.Kit

// The picture of one video player with its loading ring and failure mark;
// a tap toggles playback. The page states own the players: this only
// shows the one it is given.
Rectangle {
    id: view

    property var player: null
    property bool ready: false
    property bool failed: false
    readonly property alias surface: surface

    signal tapped()

    color: AppTheme.mediaBlack

    // Kept visible from the start: the engine begins a file only once the
    // surface has its render context.
    VideoSurface {
        id: surface
        objectName: "videoSurface"
        anchors.fill: parent
        player: view.failed ? null : view.player
    }
    // A mouse area rather than a tap handler: inside the viewer's pager a
    // tap handler here reported each click twice, and a tap that plays and
    // shows the bars twice over does neither. A swipe still goes to the
    // pager, which takes the press over once it moves.
    MouseArea {
        objectName: "videoTapArea"
        anchors.fill: parent
        enabled: !view.failed
        onClicked: view.tapped()
    }
    Rectangle {
        objectName: "videoLoading"
        visible: !view.ready && !view.failed
        anchors.centerIn: parent
        width: 36; height: 36; radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: AppTheme.onMediaText
    }
    Column {
        objectName: "videoFailed"
        visible: view.failed
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48; height: 48; radius: width / 2
            color: AppTheme.onMediaText
            opacity: 0.54
            Text {
                anchors.centerIn: parent
                text: "!"
                textFormat: Text.PlainText
                font.pixelSize: AppFixedText.glyph30
                font.bold: true
                color: AppTheme.mediaBlack
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "视频无法播放"
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.body28
            color: AppTheme.onMediaText
            opacity: 0.8
        }
    }
}
