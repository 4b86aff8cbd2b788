import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Contacts

// "用户信息" of a user found by search, a code or a link: "添加好友" for a
// stranger (the page closes once the request went out), "发消息" for a
// friend or an official account, "这是你自己" for the own account.
Rectangle {
    id: page
    objectName: "userInfoPage"
    property var user: ({})
    readonly property alias infoState: infoState
    color: AppTheme.pageBackground

    UserInfoPageState {
        id: infoState
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success : AppToast.Info)
        }
        onCloseRequested: DetailPane.closeDetailPage(page)
    }
    Component.onCompleted: infoState.start(page.user || {})

    ProfilePageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        onBack: DetailPane.closeDetailPage(page)
    }

    BusyIndicator {
        objectName: "userInfoLoading"
        anchors { horizontalCenter: parent.horizontalCenter; top: header.bottom; topMargin: 40 }
        visible: infoState.loading
        running: visible
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 12 }
        visible: !infoState.loading
        spacing: 12

        ProfileCard {
            width: parent.width
            shownName: infoState.name
            avatarUrl: infoState.avatar
            gender: infoState.gender
            shownId: infoState.shownId
        }

        Rectangle {
            width: parent.width; height: actions.height
            radius: AppRadius.r12; color: AppTheme.card
            Column {
                id: actions
                width: parent.width
                ProfileActionRow {
                    objectName: "userInfoSelfCard"
                    visible: infoState.actionArea === "self"
                    width: parent.width; label: "这是你自己"; chevron: false
                    onTapped: DetailPane.closeDetailPage(page)
                }
                ProfileActionRow {
                    objectName: "userInfoAddFriendRow"
                    visible: infoState.actionArea === "add"
                    width: parent.width; label: "添加好友"; icon: "person"; labelColor: AppTheme.accent
                    busy: infoState.sending
                    onTapped: requestDialog.open()
                }
                ProfileActionRow {
                    objectName: "userInfoMessageRow"
                    visible: infoState.actionArea === "message"
                    width: parent.width; label: "发消息"; icon: "chat"; chevron: false
                    onTapped: {
                        const chat = ChatPages.page(infoState.chatArgs(), DetailPane.maybeOf(page) !== null)
                        if (chat)
                            DetailPane.pushDetailPage(page, chat)
                    }
                }
            }
        }
    }

    SendFriendRequestDialog {
        id: requestDialog
        onSendRequested: function(message) { infoState.sendFriendRequest(message) }
    }
}
