import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Account

// "验证密码": the login password confirms the deletion; after it the
// session on this device ends and the login page is the only page. While
// the request runs nothing in the dialog can be used. Made for one use:
// it destroys itself once closed.
AccountAlertDialog {
    id: dialog
    objectName: "deleteAccountDialog"
    readonly property DeleteAccountDialogState state: AccountUi.createDeleteAccountDialogState(dialog)

    title: "验证密码"
    text: "请输入您的登录密码以确认注销"
    confirmText: "确认注销"
    destructive: true
    confirmKeepsOpen: true
    busy: state.isSubmitting
    onConfirmed: state.trigger()
    onClosed: dialog.destroy()

    Connections {
        target: dialog.state
        function onCloseRequested() { dialog.close() }
    }

    content: Column {
        width: parent ? parent.width : 0
        spacing: 6
        Rectangle {
            width: parent.width
            // As tall as the field needs at the chosen text size.
            height: Math.max(40, passwordField.implicitHeight)
            radius: AppRadius.r8
            color: AppTheme.card
            border.color: AppTheme.divider
            TextField {
                id: passwordField
                objectName: "deleteAccountPassword"
                anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                background: null
                placeholderText: "请输入密码"
                placeholderTextColor: AppTheme.placeholderText
                maximumLength: 64
                enabled: !dialog.state.isSubmitting
                echoMode: TextInput.Password
                passwordCharacter: "•"
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                color: AppTheme.titleText
                onTextChanged: dialog.state.password = text
            }
        }
        Text {
            objectName: "deleteAccountError"
            visible: dialog.state.submitError.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.state.submitError
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
            color: AppTheme.danger
        }
    }
}
