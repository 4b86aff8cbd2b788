pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Account

// "修改密码": the old password and the new one twice. The current login
// stays valid; after a change the page says so in a dialog and closes.
Rectangle {
    id: page
    objectName: "changePasswordPage"
    color: AppTheme.pageBackground

    // The width class of the opener: in the detail pane on wide layouts.
    property bool wideLayout: false
    readonly property ChangePasswordPageState state: AccountUi.createChangePasswordPageState(page)

    Connections {
        target: page.state
        function onSucceeded() { successDialog.open() }
    }

    PageHeader {
        id: header
        title: "修改密码"
        showBack: !page.wideLayout
        onBackRequested: DetailPane.closeDetailPage(page)
    }

    component PasswordRow: Item {
        id: row
        property string label
        property string hint
        property bool obscure: true
        property bool divider: true
        property alias text: input.text
        property alias input: input
        width: parent ? parent.width : 0
        height: 52
        Text {
            textFormat: Text.PlainText
            id: labelText
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            // The labels line up at 88; a larger text size widens them.
            width: Math.max(88, implicitWidth)
            text: row.label
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: AppTheme.titleText
        }
        TextField {
            id: input
            objectName: row.objectName + "Input"
            anchors { left: labelText.right; right: eye.left; verticalCenter: parent.verticalCenter }
            background: null
            placeholderText: row.hint
            placeholderTextColor: AppTheme.placeholderText
            maximumLength: 64
            enabled: !page.state.isSubmitting
            echoMode: row.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: AppTheme.titleText
        }
        Text {
            textFormat: Text.PlainText
            id: eye
            objectName: row.objectName + "Eye"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: row.obscure ? "◡̸" : "◉"
            font.pixelSize: AppTextSizes.body32
            color: AppTheme.secondaryText
            MouseArea {
                anchors.fill: parent; anchors.margins: -8
                enabled: !page.state.isSubmitting
                onClicked: row.obscure = !row.obscure
            }
        }
        Rectangle {
            visible: row.divider
            anchors { bottom: parent.bottom; left: parent.left; leftMargin: 16; right: parent.right }
            height: 0.5
            color: AppTheme.divider
        }
    }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: body.height + 40
        clip: true

        Column {
            id: body
            width: page.wideLayout ? Math.min(600, page.width - 32) : page.width - 32
            x: (page.width - width) / 2
            y: 20
            spacing: 12

            SettingsCard {
                width: body.width
                PasswordRow {
                    objectName: "oldPasswordRow"
                    label: "旧密码"; hint: "请输入当前密码"
                    onTextChanged: page.state.oldPassword = text
                }
                PasswordRow {
                    objectName: "newPasswordRow"
                    label: "新密码"; hint: "请输入新密码（6-64 位）"
                    onTextChanged: page.state.newPassword = text
                }
                PasswordRow {
                    objectName: "confirmPasswordRow"
                    label: "确认密码"; hint: "请再次输入新密码"; divider: false
                    onTextChanged: page.state.confirmPassword = text
                }
            }

            Text {
                objectName: "changePasswordError"
                visible: page.state.submitError.length > 0
                width: body.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.state.submitError
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: AppTheme.danger
            }

            Rectangle {
                objectName: "changePasswordButton"
                width: body.width
                height: ScreenScale.h(48)
                radius: AppRadius.r18
                color: AppTheme.accent
                opacity: page.state.isSubmitting ? 0.6 : 1.0
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: !page.state.isSubmitting
                    text: "确认修改"
                    color: AppTheme.onAccent
                    font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600)
                }
                BusyIndicator {
                    objectName: "changePasswordSpinner"
                    anchors.centerIn: parent
                    visible: page.state.isSubmitting
                    running: visible
                    width: 22; height: 22
                    palette.dark: AppTheme.onAccent
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !page.state.isSubmitting
                    onClicked: page.state.trigger()
                }
            }

            Text {
                textFormat: Text.PlainText
                width: body.width
                wrapMode: Text.Wrap
                text: "修改密码后，您当前登录的设备仍将保持登录状态。建议定期更换密码以保障账号安全。"
                font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
        }
    }

    AccountAlertDialog {
        id: successDialog
        objectName: "passwordChangedDialog"
        title: "修改成功"
        text: "密码已更新，请妥善保管您的新密码。"
        cancelText: ""
        confirmText: "知道了"
        onConfirmed: DetailPane.closeDetailPage(page)
    }
}
