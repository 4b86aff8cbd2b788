import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Contacts

// "个人名片" / "群聊名片": the card's avatar, name and ID (copied by its
// button), and "添加好友" or "发送消息" for the person behind the card; a
// card of the signed-in user offers nothing.
Rectangle {
    id: page
    objectName: "cardProfilePage"
    property var card: ({})
    property string messageId
    readonly property alias cardState: cardState
    color: AppTheme.pageBackground

    CardProfileState {
        id: cardState
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : AppToast.Success)
        }
    }
    Component.onCompleted: cardState.start(page.card || {}, page.messageId)

    function openChat() {
        const chat = ChatPages.page(cardState.chatArgs(), DetailPane.maybeOf(page) !== null)
        if (chat)
            DetailPane.pushDetailPage(page, chat)
    }

    ProfilePageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: cardState.title
        onBack: DetailPane.closeDetailPage(page)
    }

    Column {
        anchors { top: header.bottom; topMargin: 32; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width - 32, 420)
        spacing: 16

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 108; height: 108; radius: width / 2
            color: AppTheme.card
            Item {
                id: picture
                anchors.centerIn: parent
                width: 100; height: 100
                // Without a picture, or when it does not load, the card's
                // placeholder.
                DefaultAvatar {
                    objectName: "cardPlaceholder"
                    anchors.fill: parent
                    radius: width / 2
                    isGroup: cardState.isGroup
                    visible: !cardPicture.showsPicture
                }
                NetworkAvatarImage {
                    id: cardPicture
                    objectName: "cardPicture"
                    anchors.fill: parent
                    radius: width / 2
                    url: cardState.avatarUrl
                }
            }
        }

        Text {
            objectName: "cardName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: cardState.name; textFormat: Text.PlainText; elide: Text.ElideRight
            font: AppTextStyles.fontAtScale(20, AppTextStyles.textScale, 600); color: AppTheme.titleText
        }

        Rectangle {
            width: parent.width; height: 52; radius: AppRadius.r12; color: AppTheme.card
            Text {
                textFormat: Text.PlainText
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                text: "ID"; font.pixelSize: AppTextSizes.body28; color: AppTheme.secondaryText
            }
            Text {
                objectName: "cardShownId"
                anchors { left: parent.left; leftMargin: 48; right: copyButton.left; rightMargin: 8
                          verticalCenter: parent.verticalCenter }
                text: cardState.shownId; textFormat: Text.PlainText; elide: Text.ElideRight
                font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText
            }
            AppIcon {
                id: copyButton
                objectName: "cardCopyIdButton"
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                name: "copy"; size: 18; color: AppTheme.secondaryText
                MouseArea {
                    anchors.fill: parent; anchors.margins: -8
                    onClicked: {
                        if (cardState.shownId.length === 0)
                            return
                        clipboardHelper.text = cardState.shownId
                        clipboardHelper.selectAll()
                        clipboardHelper.copy()
                        AppToast.show("已复制 ID", AppToast.Success)
                    }
                }
            }
        }

        BusyIndicator {
            objectName: "cardLoading"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: cardState.actionArea === "loading"
            running: visible
            width: 28; height: 28
        }
        Rectangle {
            objectName: "cardSelfNote"
            visible: cardState.actionArea === "self"
            width: parent.width; height: 48; radius: AppRadius.r12; color: AppTheme.secondaryFill
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "这是你自己的名片"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.body28 }
        }
        AppButton {
            objectName: "cardAddFriendButton"
            kind: "primary"
            visible: cardState.actionArea === "add"
            width: parent.width; height: 46
            enabled: !cardState.sending
            opacity: cardState.sending ? 0.5 : 1
            text: cardState.sending ? "" : "添加好友"
            BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; visible: cardState.sending; running: visible }
            onClicked: requestDialog.open()
        }
        AppButton {
            objectName: "cardMessageButton"
            kind: "primary"
            visible: cardState.actionArea === "message"
            width: parent.width; height: 46
            text: "发送消息"
            onClicked: page.openChat()
        }
    }

    // The ID goes to the clipboard through a text item's own copy.
    TextEdit { id: clipboardHelper; visible: false }

    SendFriendRequestDialog {
        id: requestDialog
        maxLength: 50
        onSendRequested: function(message) { cardState.sendFriendRequest(message) }
    }
}
