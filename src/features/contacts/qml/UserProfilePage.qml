import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Contacts

// "用户信息" of a user reached inside the app. Opened with a contact's map
// (user) or an id (userId); a friend gets the moments and settings rows
// and "发消息", anyone else "添加好友", the own profile no actions.
Rectangle {
    id: page
    objectName: "userProfilePage"
    property var user: ({})
    property string userId
    property bool isPaneRoot: false
    property string fromGroupId
    readonly property alias profileState: profileState
    color: AppTheme.pageBackground

    UserProfileState {
        id: profileState
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success : AppToast.Info)
        }
    }
    Component.onCompleted: profileState.start(page.user || {}, page.userId, page.fromGroupId)

    // A page another feature registered under the name, on top of this one.
    function pushRegistered(target, props) {
        const url = FeaturePages.urlOf(target)
        if (String(url).length === 0)
            return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return
        const opened = component.createObject(null, props)
        if (opened)
            DetailPane.pushDetailPage(page, opened)
    }
    function openChat() {
        const chat = ChatPages.page(profileState.chatArgs(), DetailPane.maybeOf(page) !== null)
        if (chat)
            DetailPane.pushDetailPage(page, chat)
    }

    Component { id: settingsPage; FriendSettingsPage {} }

    ProfilePageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        showBack: !page.isPaneRoot
        onBack: DetailPane.closeDetailPage(page)
    }

    BusyIndicator {
        objectName: "userProfileLoading"
        anchors { horizontalCenter: parent.horizontalCenter; top: header.bottom; topMargin: 40 }
        visible: profileState.loading
        running: visible
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 12 }
        visible: !profileState.loading
        spacing: 12

        ProfileCard {
            width: parent.width
            shownName: profileState.shownName
            avatarUrl: profileState.avatar
            gender: profileState.gender
            shownId: profileState.shownId
            nickname: profileState.remark !== "" ? profileState.name : ""
        }

        Rectangle {
            objectName: "profileFriendCard"
            visible: profileState.isFriend && !profileState.isSelf
            width: parent.width; height: friendRows.height
            radius: AppRadius.r12; color: AppTheme.card
            Column {
                id: friendRows
                width: parent.width
                ProfileActionRow {
                    objectName: "profileMomentsRow"
                    visible: FeaturePages.has(FeaturePages.UserMoments)
                    width: parent.width; label: "朋友圈"
                    onTapped: page.pushRegistered(FeaturePages.UserMoments, { userId: profileState.userId, name: profileState.name,
                                                                  avatar: profileState.avatar })
                }
                ProfileActionRow {
                    objectName: "profileMoreRow"
                    width: parent.width; label: "更多信息"
                    onTapped: DetailPane.pushDetailPage(page, settingsPage.createObject(null, { args: profileState.settingsArgs() }))
                }
            }
        }

        Rectangle {
            visible: profileState.actionArea !== "none"
            width: parent.width; height: actions.height
            radius: AppRadius.r12; color: AppTheme.card
            Column {
                id: actions
                width: parent.width
                ProfileActionRow {
                    objectName: "profileAddFriendRow"
                    visible: profileState.actionArea === "add"
                    width: parent.width; label: "添加好友"; icon: "person"; labelColor: AppTheme.accent
                    busy: profileState.sending
                    onTapped: requestDialog.open()
                }
                ProfileActionRow {
                    objectName: "profileMessageRow"
                    visible: profileState.actionArea === "message"
                    width: parent.width; label: "发消息"; icon: "chat"; chevron: false
                    onTapped: page.openChat()
                }
                Rectangle {
                    visible: callRow.visible
                    x: 16; width: parent.width - 16; height: 1; color: AppTheme.divider
                }
                // None for official accounts.
                ProfileActionRow {
                    id: callRow
                    objectName: "profileCallRow"
                    visible: profileState.actionArea === "message" && !profileState.isOfficial && PersonCalls.available()
                    width: parent.width; label: "音视频通话"; icon: "camera"; chevron: false
                    onTapped: callSheet.open()
                }
            }
        }
    }

    CallTypeSheet {
        id: callSheet
        namePrefix: "profileCallSheet"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        onPicked: function(callType) {
            PersonCalls.start(profileState.userId, callType, profileState.name, profileState.avatar)
        }
    }

    SendFriendRequestDialog {
        id: requestDialog
        onSendRequested: function(message) { profileState.sendFriendRequest(message) }
    }
}
