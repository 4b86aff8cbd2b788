import QtQuick
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Settings

// "账号与安全": the way to the password change and to the account deletion,
// with the warning that deletion is final.
Rectangle {
    id: page
    objectName: "accountSecurityPage"
    color: AppTheme.pageBackground

    property bool openedWide: false
    readonly property bool wideNow: LayoutModes.isWide(Window.width)

    function openChangePassword() {
        const url = FeaturePages.urlOf(FeaturePages.ChangePassword)
        if (String(url) === "")
            return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return
        const made = component.createObject(null, { wideLayout: page.wideNow })
        if (made !== null)
            DetailPane.pushDetailPage(page, made)
    }

    SettingsPageHeader {
        id: header
        title: "账号与安全"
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
            spacing: 12
            SettingsCard {
                SettingsRow {
                    objectName: "accountChangePasswordRow"
                    title: "修改密码"
                    divider: false
                    onTapped: page.openChangePassword()
                }
            }
            SettingsCard {
                SettingsRow {
                    objectName: "accountDeleteRow"
                    title: "注销账号"
                    titleColor: AppTheme.danger
                    divider: false
                    onTapped: deleteWarning.open()
                }
            }
            Item { width: 1; height: 4 }
            Text {
                textFormat: Text.PlainText
                x: 6
                width: parent.width - 12
                wrapMode: Text.Wrap
                lineHeight: 1.5
                text: "注销账号将永久删除您的账户和相关数据，且无法恢复，请谨慎操作。"
                font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
        }
    }

    DeleteAccountConfirm { id: deleteWarning; host: page }
}
