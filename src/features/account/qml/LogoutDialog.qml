import QtQuick
import Quorvane.Kit
import Quorvane.Account

// The confirmation of "退出登录" from the settings: "退出" signs out and
// returns to the login page.
AccountAlertDialog {
    objectName: "logoutDialog"
    title: "退出账号"
    text: "确定要退出当前账号吗？"
    confirmText: "退出"
    destructive: true
    onConfirmed: AccountUi.logoutToLogin()
}
