import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Settings

// "设置": the hub of the settings pages, the cache clean-up row, the two
// legal documents, logging out and deleting the account. Entries of other
// features show once their page is registered; none is shown inert.
Rectangle {
    id: page
    objectName: "settingsPage"
    color: AppTheme.pageBackground

    // Whether the Me tab opened the page as the pane's root (no back arrow).
    property bool openedWide: false
    readonly property bool wideNow: LayoutModes.isWide(Window.width)

    function featureUrl(name) { return FeaturePages.pageUrl(name) }
    function hasFeature(name) { return page.featureUrl(name).toString() !== "" }
    function push(component, properties) {
        if (component === null || component.status !== Component.Ready)
            return
        const made = component.createObject(null, properties || {})
        if (made !== null)
            DetailPane.pushDetailPage(page, made)
    }
    function pushFeature(name, properties) {
        if (page.hasFeature(name))
            page.push(Qt.createComponent(page.featureUrl(name)), properties)
    }
    // A dialog of another feature over this page.
    function openFeatureDialog(name) {
        if (!page.hasFeature(name))
            return
        const component = Qt.createComponent(page.featureUrl(name))
        if (component.status !== Component.Ready)
            return
        const dialog = component.createObject(page)
        if (dialog !== null)
            dialog.open()
    }
    function openLegal(title, url) {
        page.pushFeature("externalLink", { title: title, url: url })
    }
    // The deletion warning; "继续注销" opens the password dialog, which
    // alone deletes anything.
    function confirmDeleteAccount() { deleteWarning.open() }

    Component { id: youthModePage; YouthModePage {} }
    Component { id: fontSizePage; FontSizePage {} }

    SettingsPageHeader {
        id: header
        title: "设置"
        showBack: !page.openedWide
    }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: body.height + 40
        clip: true

        Column {
            id: body
            width: page.wideNow ? Math.min(600, page.width - 32) : page.width - 32
            x: (page.width - width) / 2
            y: 16
            spacing: 16

            SettingsCard {
                SettingsRow {
                    objectName: "settingsNotificationRow"
                    visible: page.hasFeature("notificationSettings")
                    title: "通知设置"
                    onTapped: page.pushFeature("notificationSettings")
                }
                SettingsRow {
                    objectName: "settingsPrivacyRow"
                    visible: page.hasFeature("privacySettings")
                    title: "隐私设置"
                    onTapped: page.pushFeature("privacySettings")
                }
                SettingsRow {
                    objectName: "settingsYouthModeRow"
                    title: "青少年模式"
                    trailingText: YouthModeService.enabled ? "已开启" : "未开启"
                    trailingColor: YouthModeService.enabled ? AppTheme.accent : AppTheme.secondaryText
                    onTapped: page.push(youthModePage)
                }
                SettingsRow {
                    objectName: "settingsDeviceSessionsRow"
                    visible: page.hasFeature("deviceSessions")
                    title: "设备管理"
                    onTapped: page.pushFeature("deviceSessions")
                }
                SettingsRow {
                    objectName: "settingsNetworkRow"
                    visible: page.hasFeature("networkSettings")
                    title: "网络设置"
                    onTapped: page.pushFeature("networkSettings")
                }
                SettingsRow {
                    objectName: "settingsFontSizeRow"
                    title: "字号设置"
                    onTapped: page.push(fontSizePage)
                }
                SettingsRow {
                    // The name the devices page was always reached by.
                    objectName: "meAvDevicesRow"
                    visible: page.hasFeature("avDevices")
                    title: "音视频设置"
                    divider: cacheRow.item !== null
                    onTapped: page.pushFeature("avDevices")
                }
                // The cache size and its clean-up, from the feature that owns them.
                Loader {
                    id: cacheRow
                    objectName: "settingsCacheRowLoader"
                    width: parent ? parent.width : 0
                    active: page.hasFeature("cacheCleanupRow")
                    source: page.featureUrl("cacheCleanupRow")
                }
            }

            SettingsCard {
                SettingsRow {
                    objectName: "settingsFeedbackRow"
                    visible: page.hasFeature("feedback")
                    title: "帮助与反馈"
                    onTapped: page.pushFeature("feedback")
                }
                SettingsRow {
                    objectName: "settingsUserAgreementRow"
                    title: "用户协议"
                    onTapped: page.openLegal("用户协议", SettingsUi.userAgreementUrl)
                }
                SettingsRow {
                    objectName: "settingsPrivacyPolicyRow"
                    title: "隐私政策"
                    divider: false
                    onTapped: page.openLegal("隐私政策", SettingsUi.privacyPolicyUrl)
                }
            }

            Rectangle {
                objectName: "settingsLogoutButton"
                visible: page.hasFeature("logoutDialog")
                width: parent.width
                height: 48
                radius: AppRadius.r12
                color: AppTheme.danger
                opacity: logoutArea.pressed ? 0.7 : 1
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "退出登录"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600) }
                MouseArea { id: logoutArea; anchors.fill: parent; onClicked: page.openFeatureDialog("logoutDialog") }
            }

            Item {
                objectName: "settingsDeleteAccountButton"
                visible: page.hasFeature("deleteAccountDialog")
                width: parent.width
                height: 36
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "注销账户"; color: AppTheme.danger; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale) }
                MouseArea { anchors.fill: parent; onClicked: page.confirmDeleteAccount() }
            }
        }
    }

    DeleteAccountConfirm { id: deleteWarning; host: page }
}
