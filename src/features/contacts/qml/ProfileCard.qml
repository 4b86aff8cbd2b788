import QtQuick
import Quorvane.Kit

// The card at the top of a profile: the round avatar, the name with the
// gender mark, "ID: ..." and, under a remark, the user's own nickname.
// Every text here comes from other users: plain text only.
Rectangle {
    id: card
    property string shownName
    property string avatarUrl
    property int gender: 0
    property string shownId
    property string nickname
    implicitHeight: 112
    radius: AppRadius.r12
    color: AppTheme.card

    AvatarView {
        id: avatar
        objectName: "profileAvatar"
        anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
        size: 64; radius: -1
        name: card.shownName
        avatarUrl: card.avatarUrl
    }
    Column {
        anchors { left: avatar.right; leftMargin: 16; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 4
        Row {
            width: parent.width
            spacing: 6
            Text {
                objectName: "profileName"
                width: Math.min(implicitWidth, parent.width - genderMark.width - 6)
                text: card.shownName; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1
                font.pixelSize: AppTextSizes.title40; font.weight: Font.DemiBold; color: AppTheme.titleText
            }
            Text {
                textFormat: Text.PlainText
                id: genderMark
                objectName: "profileGender"
                visible: card.gender === 1 || card.gender === 2
                text: card.gender === 1 ? "♂" : card.gender === 2 ? "♀" : ""
                color: card.gender === 1 ? AppTheme.accent : AppTheme.pink
                font.pixelSize: AppTextSizes.title36
            }
        }
        Text {
            objectName: "profileId"
            width: parent.width
            text: "ID: " + card.shownId; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1
            font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText
        }
        Text {
            objectName: "profileNickname"
            visible: card.nickname !== ""
            width: parent.width
            text: "昵称: " + card.nickname; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1
            font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText
        }
    }
}
