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
        color: Qt.rgba(0x1A / 255, 0x6D / 255, 1, 0.25)
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#1C2128"
        clip: true
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !picture.showsPicture
            text: "👤"
            font.pixelSize: avatar.size * 0.4
            color: Qt.rgba(1, 1, 1, 0.38)
        }
        NetworkAvatarImage {
            id: picture
            anchors.fill: parent
            url: avatar.url
            radius: avatar.size / 2
        }
    }
}
