import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "邀请码": the user's invite code and the client's download link as a QR
// code and as text, both copyable; the card can be saved as a picture.
Rectangle {
    id: page
    objectName: "inviteCodePage"
    color: AppTheme.pageBackground

    readonly property var user: SettingsUi.currentUserInfo
    readonly property bool hasUser: page.user !== null && page.user !== undefined
    readonly property string userId: !page.hasUser ? "" : String(page.user.id !== undefined && page.user.id !== null ? page.user.id : (page.user.userId !== undefined && page.user.userId !== null ? page.user.userId : ""))
    readonly property string inviteCode: page.hasUser && page.user.myInviteCode ? String(page.user.myInviteCode) : page.userId
    readonly property string downloadLink: SettingsUi.downloadLink
    readonly property CardSaver saver: SettingsUi.createCardSaver(page)

    Connections {
        target: page.saver
        function onSaved(path) { AppToast.show("已保存到 " + path) }
        function onFailed() { AppToast.show("保存失败") }
    }

    SettingsPageHeader { id: header; title: "邀请码" }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !page.hasUser
        running: visible
    }

    Flickable {
        visible: page.hasUser
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: body.height + 40
        clip: true
        Column {
            id: body
            width: Math.min(480, page.width - 32)
            x: (page.width - width) / 2
            y: 16
            spacing: 16

            Rectangle {
                id: card
                objectName: "inviteCard"
                width: parent.width
                height: 360
                radius: AppRadius.r20
                gradient: Gradient {
                    GradientStop { position: 0; color: AppTheme.accent }
                    GradientStop { position: 1; color: AppTheme.violet }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors { right: parent.right; rightMargin: 16; top: parent.top; topMargin: 8 }
                    text: "👥"
                    font.pixelSize: AppFixedText.glyph90
                    opacity: 0.15
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 14
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 156; height: 156; radius: AppRadius.r12
                        color: AppTheme.card
                        QrCodeView {
                            objectName: "inviteQrCode"
                            anchors.centerIn: parent
                            width: 132; height: 132
                            text: page.downloadLink
                            finderColor: AppTheme.titleText
                            moduleColor: AppTheme.accent
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "邀请码"
                        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                        color: AppTheme.onAccentMuted
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            objectName: "inviteCodeText"
                            text: page.inviteCode
                            font: AppTextStyles.fontAtScale(28, AppTextStyles.textScale, 700)
                            color: AppTheme.onAccent
                        }
                        Item {
                            objectName: "inviteCodeCopyButton"
                            width: 28; height: 28
                            anchors.verticalCenter: parent.verticalCenter
                            AppIcon { anchors.centerIn: parent; name: "copy"; size: 18; color: AppTheme.onAccent }
                            MouseArea { anchors.fill: parent; onClicked: SettingsUi.copyText(page.inviteCode) }
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 48
                radius: AppRadius.r12
                color: AppTheme.card
                Text {
                    textFormat: Text.PlainText
                    objectName: "inviteDownloadLink"
                    anchors { left: parent.left; leftMargin: 14; right: linkCopy.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: "下载链接：" + page.downloadLink
                    elide: Text.ElideRight
                    font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                    color: AppTheme.bodyText
                }
                Item {
                    id: linkCopy
                    objectName: "inviteLinkCopyButton"
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    width: 32; height: 32
                    AppIcon { anchors.centerIn: parent; name: "copy"; size: 18; color: AppTheme.bodyText }
                    MouseArea { anchors.fill: parent; onClicked: SettingsUi.copyText(page.downloadLink) }
                }
            }

            SaveCardButton {
                objectName: "inviteSaveButton"
                saving: page.saver.saving
                onTapped: page.saver.saveQrImage(card, "quorvane_invite_")
            }
        }
    }
}
