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
    // The dialog of another feature while it is shown.
    property Popup featureDialog: null
    readonly property bool wideNow: LayoutModes.isWide(Window.width)

    function featureUrl(feature) { return FeaturePages.urlOf(feature) }
    function hasFeature(feature) { return FeaturePages.has(feature) }
    function push(component, properties) {
        if (component === null || component.status !== Component.Ready)
            return
        const made = component.createObject(null, properties || {})
        if (made !== null)
            DetailPane.pushDetailPage(page, made)
    }
    function pushFeature(feature, properties) {
        if (page.hasFeature(feature))
            page.push(Qt.createComponent(page.featureUrl(feature)), properties)
    }
    // A dialog of another feature over this page.
    function openFeatureDialog(feature) {
        if (!page.hasFeature(feature))
            return
        const component = Qt.createComponent(page.featureUrl(feature))
        if (component.status !== Component.Ready)
            return
        page.featureDialog = component.createObject(page)
        if (page.featureDialog !== null)
            page.featureDialog.open()
    }
    function openLegal(title, url) {
        page.pushFeature(FeaturePages.ExternalLink, { title: title, url: url })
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
                    visible: page.hasFeature(FeaturePages.NotificationSettings)
                    title: "通知设置"
                    onTapped: page.pushFeature(FeaturePages.NotificationSettings)
                }
                SettingsRow {
                    objectName: "settingsPrivacyRow"
                    visible: page.hasFeature(FeaturePages.PrivacySettings)
                    title: "隐私设置"
                    onTapped: page.pushFeature(FeaturePages.PrivacySettings)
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
                    visible: page.hasFeature(FeaturePages.DeviceSessions)
                    title: "设备管理"
                    onTapped: page.pushFeature(FeaturePages.DeviceSessions)
                }
                SettingsRow {
                    objectName: "settingsNetworkRow"
                    visible: page.hasFeature(FeaturePages.NetworkSettings)
                    title: "网络设置"
                    onTapped: page.pushFeature(FeaturePages.NetworkSettings)
                }
                SettingsRow {
                    objectName: "settingsFontSizeRow"
                    title: "字号设置"
                    onTapped: page.push(fontSizePage)
                }
                SettingsRow {
                    // The name the devices page was always reached by.
                    objectName: "meAvDevicesRow"
                    visible: page.hasFeature(FeaturePages.AvDevices)
                    title: "音视频设置"
                    divider: cacheRow.item !== null
                    onTapped: page.pushFeature(FeaturePages.AvDevices)
                }
                // The cache size and its clean-up, from the feature that owns them.
                Loader {
                    id: cacheRow
                    objectName: "settingsCacheRowLoader"
                    width: parent ? parent.width : 0
                    active: page.hasFeature(FeaturePages.CacheCleanupRow)
                    source: page.featureUrl(FeaturePages.CacheCleanupRow)
                }
            }

            SettingsCard {
                SettingsRow {
                    objectName: "settingsFeedbackRow"
                    visible: page.hasFeature(FeaturePages.Feedback)
                    title: "帮助与反馈"
                    onTapped: page.pushFeature(FeaturePages.Feedback)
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
                visible: page.hasFeature(FeaturePages.LogoutDialog)
                width: parent.width
                height: 48
                radius: AppRadius.r12
                color: AppTheme.danger
                opacity: logoutArea.pressed ? 0.7 : 1
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "退出登录"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600) }
                MouseArea { id: logoutArea; anchors.fill: parent; onClicked: page.openFeatureDialog(FeaturePages.LogoutDialog) }
            }

            Item {
                objectName: "settingsDeleteAccountButton"
                visible: page.hasFeature(FeaturePages.DeleteAccountDialog)
                width: parent.width
                height: 36
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "注销账户"; color: AppTheme.danger; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale) }
                MouseArea { anchors.fill: parent; onClicked: page.confirmDeleteAccount() }
            }
        }
    }

    DeleteAccountConfirm { id: deleteWarning; host: page }
}
