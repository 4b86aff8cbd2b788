pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Account

// Tab "我": the signed-in user's card (a tap opens the profile editor) and
// the account settings: device sessions, password, account deletion and
// signing out. Pages open in the detail pane on wide layouts, as routes on
// narrow ones.
Rectangle {
    id: me
    objectName: "meTab"
    color: AppTheme.pageBackground

    property var user: AccountUi.currentUser()
    // What the page being opened is given: fixed when it opens.
    property var openedUser: ({})
    property bool openedWide: false
    // The account deletion dialog while it is shown.
    property DeleteAccountDialog deletionDialog: null
    readonly property real windowWidth: Window.width

    Connections {
        target: AccountUi
        function onCurrentUserChanged() { me.user = AccountUi.currentUser() }
    }

    function open(component) {
        me.openedWide = LayoutModes.isWide(me.windowWidth)
        me.openedUser = AccountUi.currentUser()
        DetailPane.pushDetailPage(me, component)
    }

    // Pages of other features, shown once the composition root registered them.
    readonly property url avDevicesUrl: FeaturePages.urlOf(FeaturePages.AvDevices)
    function openFeature(url) {
        const component = Qt.createComponent(url)
        if (component.status === Component.Ready)
            me.open(component)
    }
    // A page of another feature that takes the width class it opens in.
    readonly property url pointsUrl: FeaturePages.urlOf(FeaturePages.Points)
    readonly property url walletUrl: FeaturePages.urlOf(FeaturePages.Wallet)
    function openFeatureWith(url, properties) {
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return
        const made = component.createObject(null, properties)
        if (made !== null)
            DetailPane.pushDetailPage(me, made)
    }

    Component { id: editProfilePage; EditProfilePage { user: me.openedUser; wideLayout: me.openedWide } }
    Component { id: deviceSessionsPage; DeviceSessionsPage {} }
    Component { id: changePasswordPage; ChangePasswordPage { wideLayout: me.openedWide } }
    Component { id: deleteAccountDialog; DeleteAccountDialog {} }

    component SettingsRow: Item {
        id: row
        property string label
        property color labelColor: AppTheme.titleText
        property bool divider: true
        signal tapped()
        width: parent ? parent.width : 0
        height: 52
        Text {
            textFormat: Text.PlainText
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: row.label
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: row.labelColor
        }
        AppIcon {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            name: "chevron"; size: 16; color: AppTheme.placeholderText
        }
        Rectangle {
            visible: row.divider
            anchors { bottom: parent.bottom; left: parent.left; leftMargin: 16; right: parent.right }
            height: 0.5
            color: AppTheme.divider
        }
        MouseArea { anchors.fill: parent; onClicked: row.tapped() }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.height + 40
        clip: true

        Column {
            id: body
            x: 16; y: 20
            width: parent.width - 32
            spacing: 16

            SettingsCard {
                Item {
                    objectName: "meProfileCard"
                    width: parent.width
                    height: 88
                    AvatarView {
                        id: avatar
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        size: 56
                        radius: AppRadius.r14
                        name: me.user.displayName || me.user.username || ""
                        avatarUrl: me.user.avatarUrl || ""
                    }
                    Column {
                        anchors { left: avatar.right; leftMargin: 14; right: parent.right; rightMargin: 36; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Text {
                            objectName: "meDisplayName"
                            width: parent.width
                            text: me.user.displayName || me.user.username || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: AppTextStyles.fontAtScale(18, AppTextStyles.textScale, 600)
                            color: AppTheme.titleText
                        }
                        Text {
                            width: parent.width
                            visible: text.length > 0
                            text: me.user.username ? "账号：" + me.user.username : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                            color: AppTheme.secondaryText
                        }
                    }
                    AppIcon {
                        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        name: "chevron"; size: 16; color: AppTheme.placeholderText
                    }
                    MouseArea { anchors.fill: parent; onClicked: me.open(editProfilePage) }
                }
            }

            SettingsCard {
                visible: String(me.pointsUrl).length > 0 || String(me.walletUrl).length > 0
                SettingsRow {
                    objectName: "mePointsRow"
                    visible: String(me.pointsUrl).length > 0
                    label: "积分消耗"
                    onTapped: me.openFeatureWith(me.pointsUrl, { wideLayout: LayoutModes.isWide(me.windowWidth) })
                }
                SettingsRow {
                    objectName: "meWalletRow"
                    visible: String(me.walletUrl).length > 0
                    label: "钱包"; divider: false
                    onTapped: me.openFeatureWith(me.walletUrl, { openedWide: LayoutModes.isWide(me.windowWidth) })
                }
            }

            SettingsCard {
                SettingsRow { objectName: "meDeviceSessionsRow"; label: "设备管理"; onTapped: me.open(deviceSessionsPage) }
                SettingsRow { objectName: "meChangePasswordRow"; label: "修改密码"; divider: String(me.avDevicesUrl).length > 0; onTapped: me.open(changePasswordPage) }
                SettingsRow {
                    objectName: "meAvDevicesRow"
                    visible: String(me.avDevicesUrl).length > 0
                    label: "音视频设置"; divider: false
                    onTapped: me.openFeature(me.avDevicesUrl)
                }
            }

            SettingsCard {
                SettingsRow { objectName: "meDeleteAccountRow"; label: "注销账户"; onTapped: confirmDeletion.open() }
                SettingsRow {
                    objectName: "meLogoutRow"
                    label: "退出账号"; labelColor: AppTheme.danger; divider: false
                    onTapped: confirmLogout.open()
                }
            }
        }
    }

    // The warning before the deletion; its confirmation opens the password
    // dialog over this page.
    AccountAlertDialog {
        id: confirmDeletion
        objectName: "confirmAccountDeletionDialog"
        title: "注销账户"
        text: "注销后，您的账户和所有数据将被永久删除，且无法恢复。确定要继续吗？"
        confirmText: "继续注销"
        destructive: true
        onConfirmed: {
            me.deletionDialog = deleteAccountDialog.createObject(me)
            me.deletionDialog.open()
        }
    }

    AccountAlertDialog {
        id: confirmLogout
        objectName: "meLogoutDialog"
        title: "退出账号"
        text: "确定要退出当前账号吗？"
        confirmText: "退出"
        destructive: true
        onConfirmed: AccountUi.logoutToLogin()
    }
}
