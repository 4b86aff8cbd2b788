import QtQuick
import Quorvane.Kit

// The peer's picture in a circle with a soft blue glow; a person glyph on
// dark grey while it loads, when it fails, or without a picture.
Item {
    id: avatar
    property string url
    property real size: 108
    width: size
    height: size

    Rectangle {
        anchors.centerIn: parent
        width: avatar.size + 8
        height: width
        radius: width / 2
        color: AppTheme.accentMedium
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.stageSurface
        clip: true
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !picture.showsPicture
            text: "👤"
            font.pixelSize: avatar.size * 0.4
            color: AppTheme.onMediaTertiaryText
        }
        NetworkAvatarImage {
            id: picture
            anchors.fill: parent
            url: avatar.url
            radius: avatar.size / 2
        }
    }
}
