import QtQuick
import Quorvane.Kit

// The top of one user's moments: their cover, name and avatar, and the
// empty text while they have no post to show. The page gives it what it
// shows.
Item {
    id: header
    property string coverUrl
    property string displayName
    property string avatarUrl
    property bool showsEmpty: false
    height: 220 + 20 + (empty.visible ? empty.height : 0)
    Rectangle {
        width: parent.width; height: 220
        color: AppTheme.controlBorder
        NetworkAvatarImage { anchors.fill: parent; url: header.coverUrl }
        Text {
            anchors { right: avatar.left; rightMargin: 12; bottom: parent.bottom; bottomMargin: 6 }
            text: header.displayName
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.title36; font.bold: true
            color: AppTheme.onAccent
            style: Text.Raised; styleColor: AppTheme.textShadow
        }
        Rectangle {
            id: avatar
            anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: -24 }
            width: 60; height: 60; radius: width / 2
            color: AppTheme.card
            border.width: 2.5; border.color: AppTheme.accent
            NetworkAvatarImage {
                anchors.fill: parent; anchors.margins: 3
                radius: width / 2
                url: header.avatarUrl
                placeholder: Component { Rectangle { radius: width / 2; color: AppTheme.border } }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        id: empty
        objectName: "userMomentsEmpty"
        visible: header.showsEmpty
        y: 240 + 32
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "暂无动态或已被设为不可见"
        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
        color: AppTheme.secondaryText
        height: implicitHeight + 64
    }
}
