import QtQuick
import Quorvane.Kit

// The avatar of a business card without a picture.
Rectangle {
    property bool isGroup: false
    objectName: "defaultAvatar"
    width: 40; height: 40
    color: AppTheme.inputFill
    AppIcon { anchors.centerIn: parent; name: parent.isGroup ? "persons" : "personFilled"; size: 22; color: AppTheme.onAccent }
}
