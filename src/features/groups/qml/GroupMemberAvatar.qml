import QtQuick
import Quorvane.Kit

// A round picture of a person, or a grey person mark while there is none
// or it fails to load. Only a web address is loaded.
Rectangle {
    id: avatar
    property string source
    width: 40; height: 40; radius: width / 2
    color: AppTheme.inputFill
    clip: true
    Image {
        id: picture
        anchors.fill: parent
        source: AvatarRules.pictureUrl(avatar.source)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !picture.visible
        text: "👤"; font.pixelSize: avatar.width * 0.45; color: AppTheme.placeholderText
    }
}
