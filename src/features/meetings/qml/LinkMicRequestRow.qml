import QtQuick
import Quorvane.Kit

// One request at the host: who asks, and the answers.
Item {
    id: row
    property string userId
    property string userName
    property string userAvatar
    signal rejected()
    signal approved()
    objectName: "linkMicRequestRow_" + userId
    height: 48
    Rectangle {
        id: avatar
        anchors.verticalCenter: parent.verticalCenter
        width: 36; height: 36; radius: width / 2
        color: AppTheme.onMediaFill
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !picture.showsPicture
            text: "👤"; font.pixelSize: AppFixedText.glyph20; opacity: 0.5
        }
        NetworkAvatarImage { id: picture; anchors.fill: parent; radius: AppRadius.r18; url: row.userAvatar }
    }
    Text {
        anchors { left: avatar.right; leftMargin: 10; right: buttons.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
        text: row.userName !== "" ? row.userName : "用户"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: AppTextSizes.body28
        color: AppTheme.onAccent
    }
    Row {
        id: buttons
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 10
        Rectangle {
            objectName: "linkMicReject_" + row.userId
            width: 32; height: 32; radius: width / 2; color: AppTheme.danger
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "✕"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph14 }
            MouseArea { anchors.fill: parent; onClicked: row.rejected() }
        }
        Rectangle {
            objectName: "linkMicApprove_" + row.userId
            width: 32; height: 32; radius: width / 2; color: AppTheme.success
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "✓"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph14 }
            MouseArea { anchors.fill: parent; onClicked: row.approved() }
        }
    }
}
