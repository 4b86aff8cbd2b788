import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Groups

// "群聊二维码": the group's card with the QR code of its invite link, and
// the save of the code as a picture.
Rectangle {
    id: page
    objectName: "groupQrCodePage"
    required property GroupQrCodePageState pageState
    property string groupName
    property string groupAvatarUrl
    property bool isSaving: false
    color: AppTheme.pageBackground

    GroupPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "群聊二维码"
        onBack: DetailPane.closeDetailPage(page)
    }

    BusyIndicator {
        objectName: "qrLoading"
        anchors.centerIn: parent
        visible: page.pageState.isLoading
        running: visible
    }

    Column {
        objectName: "qrError"
        visible: !page.pageState.isLoading && page.pageState.errorText.length > 0
        anchors.centerIn: parent
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56; height: 56; radius: width / 2; color: AppTheme.dangerTint
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "!"; color: AppTheme.danger; font.pixelSize: AppFixedText.glyph28; font.bold: true }
        }
        Text {
            objectName: "qrErrorText"
            text: page.pageState.errorText; textFormat: Text.PlainText; color: AppTheme.danger
        }
    }

    Column {
        visible: !page.pageState.isLoading && page.pageState.errorText.length === 0
        anchors { horizontalCenter: parent.horizontalCenter; top: header.bottom; topMargin: 24 }
        width: Math.min(page.width - 48, 340)
        spacing: 20
        Rectangle {
            id: qrCard
            objectName: "qrCard"
            width: parent.width; height: cardColumn.height + 40
            radius: AppRadius.r12; color: AppTheme.card
            Column {
                id: cardColumn
                x: 20; y: 20; width: parent.width - 40
                spacing: 16
                Row {
                    spacing: 12
                    AvatarView { name: page.groupName; avatarUrl: page.groupAvatarUrl; size: 48 }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: cardColumn.width - 60
                        text: page.groupName; textFormat: Text.PlainText
                        font.bold: true; font.pixelSize: AppTextSizes.body32; color: AppTheme.titleText
                        maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight
                    }
                }
                GroupQrCode {
                    id: code
                    objectName: "groupQrCode"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: cardColumn.width; height: width
                    text: page.pageState.inviteLink
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "qrScanHint"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "扫一扫上面的二维码，加入群聊"; color: AppTheme.titleText; font.pixelSize: AppTextSizes.body28
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "该二维码7天内有效"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.caption24
                }
            }
        }
        AppButton {
            objectName: "saveQrButton"
            kind: "primary"
            width: parent.width; height: 44
            enabled: !page.isSaving && code.hasCode
            text: page.isSaving ? "" : "保存到相册"
            BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; visible: page.isSaving; running: visible }
            // The card as the user sees it (avatar, name, code, texts), at
            // three times its size; one save at a time.
            onClicked: {
                if (page.isSaving)
                    return
                page.isSaving = true
                const card = qrCard
                const started = card.grabToImage(function(result) {
                    const path = code.saveQrImage(result.image, "quorvane_group_qr_")
                    page.isSaving = false
                    if (path.length > 0)
                        AppToast.show("已保存到 " + path, AppToast.Success)
                    else
                        AppToast.show("保存失败", AppToast.Error)
                }, Qt.size(card.width * 3, card.height * 3))
                if (!started) {
                    page.isSaving = false
                    AppToast.show("保存失败", AppToast.Error)
                }
            }
        }
    }
}
