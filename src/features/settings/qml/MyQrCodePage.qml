import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "我的二维码": the user's card (avatar, name with the gender badge,
// account, signature) with the QR code of the invite link another user
// scans to add the user; the card can be saved as a picture.
Rectangle {
    id: page
    objectName: "myQrCodePage"
    color: AppTheme.pageBackground

    property bool openedWide: false
    readonly property bool wideAtBuild: LayoutModes.isWide(Window.width)
    readonly property var user: SettingsUi.currentUserInfo
    readonly property bool hasUser: page.user !== null && page.user !== undefined
    function text(key) {
        const v = page.hasUser ? page.user[key] : undefined
        return v === undefined || v === null ? "" : String(v)
    }
    readonly property string userId: page.text("id") !== "" ? page.text("id") : page.text("userId")
    // 0 male, 1 female; absent or anything else: not stated.
    readonly property int gender: page.hasUser && page.user.gender !== undefined && page.user.gender !== null ? Number(page.user.gender) : 0
    readonly property string inviteLink: SettingsUi.inviteOrigin + "/invite?=" + page.userId
    readonly property CardSaver saver: SettingsUi.createCardSaver(page)

    Connections {
        target: page.saver
        function onSaved(path) { AppToast.show("已保存到 " + path) }
        function onFailed() { AppToast.show("保存失败") }
    }

    SettingsPageHeader { id: header; title: "我的二维码"; showBack: !page.openedWide }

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
            width: page.wideAtBuild ? Math.min(480, page.width - 32) : page.width - 32
            x: (page.width - width) / 2
            y: 16
            spacing: 16

            Rectangle {
                id: card
                objectName: "myQrCard"
                width: parent.width
                height: cardColumn.height + 40
                radius: AppRadius.r20
                color: AppTheme.card
                border.color: AppTheme.hairline
                Column {
                    id: cardColumn
                    x: 20; y: 20
                    width: parent.width - 40
                    spacing: 16
                    Row {
                        spacing: 12
                        Rectangle {
                            width: 56; height: 56; radius: width / 2
                            color: AppTheme.accentTint
                            border.color: AppTheme.accent; border.width: 2
                            AvatarView {
                                anchors.centerIn: parent
                                size: 52; radius: -1
                                name: page.text("displayName")
                                avatarUrl: page.text("avatarUrl")
                            }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Row {
                                spacing: 6
                                Text {
                                    objectName: "myQrName"
                                    width: Math.min(implicitWidth, cardColumn.width - 110)
                                    text: page.text("displayName")
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600)
                                    color: AppTheme.titleText
                                }
                                Rectangle {
                                    objectName: "myQrGenderBadge"
                                    readonly property string kind: page.gender === 1 ? "male" : page.gender === 2 ? "female" : "unknown"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 20; height: 20; radius: width / 2
                                    color: kind === "male" ? AppTheme.accentTint : kind === "female" ? AppTheme.dangerTint : AppTheme.secondaryFill
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: parent.kind === "male" ? "♂" : parent.kind === "female" ? "♀" : "i"
                                        color: parent.kind === "male" ? AppTheme.accent : parent.kind === "female" ? AppTheme.pink : AppTheme.secondaryText
                                        font.pixelSize: AppTextSizes.caption24
                                    }
                                }
                            }
                            Text {
                                text: "账号: " + page.text("username")
                                textFormat: Text.PlainText
                                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                                color: AppTheme.secondaryText
                            }
                        }
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 216; height: 216; radius: AppRadius.r8
                        border.color: AppTheme.accentBorder; border.width: 1
                        QrCodeView {
                            objectName: "myQrCode"
                            anchors.centerIn: parent
                            width: 200; height: 200
                            text: page.inviteLink
                            finderColor: AppTheme.titleText
                            moduleColor: AppTheme.accent
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "扫一扫上面的二维码，添加我为好友"
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                        color: AppTheme.secondaryText
                    }
                    Text {
                        objectName: "myQrBio"
                        visible: page.text("bio") !== ""
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: page.text("bio")
                        textFormat: Text.PlainText
                        font.italic: true
                        font.pixelSize: AppTextStyles.fontAtScale(13, AppTextStyles.textScale).pixelSize
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        color: AppTheme.bodyText
                    }
                }
            }

            SaveCardButton {
                objectName: "myQrSaveButton"
                saving: page.saver.saving
                onTapped: page.saver.saveQrImage(card, "quorvane_my_qr_")
            }
        }
    }
}
