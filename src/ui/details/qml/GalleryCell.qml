import QtQuick
import Quorvane.Media
import Quorvane.Kit

// One square of the gallery: the thumbnail (a plain picture through the
// image cache, enciphered media deciphered), the video-camera tile for a
// video without any thumbnail, the photo icon when the picture fails, and
// the play badge on videos.
Item {
    id: cell
    property var cellData: ({})
    signal tapped(int entryIndex)

    readonly property bool isVideo: cell.cellData.isVideo === true
    readonly property bool hasThumbnail: cell.cellData.hasThumbnail === true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.border
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: cell.isVideo && !cell.hasThumbnail
        text: "🎥"
        font.pixelSize: AppFixedText.glyph22
        color: AppTheme.secondaryText
    }
    EncryptedMediaImage {
        id: picture
        anchors.fill: parent
        visible: cell.hasThumbnail
        media: cell.cellData.media ?? ({})
        isThumbnail: true
        fillMode: Image.PreserveAspectCrop
        clip: true
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: cell.hasThumbnail && picture.errorText !== ""
        text: "🖼"
        font.pixelSize: AppFixedText.glyph20
        color: AppTheme.secondaryText
    }
    Rectangle {
        visible: cell.isVideo
        anchors { left: parent.left; leftMargin: 4; bottom: parent.bottom; bottomMargin: 4 }
        width: play.implicitWidth + 8
        height: play.implicitHeight + 4
        radius: AppRadius.r4
        color: AppTheme.scrimStrong
        Text {
            textFormat: Text.PlainText
            id: play
            anchors.centerIn: parent
            text: "▶"
            font.pixelSize: AppFixedText.glyph12
            color: AppTheme.onAccent
        }
    }
    TapHandler { onTapped: cell.tapped(cell.cellData.index) }
}
