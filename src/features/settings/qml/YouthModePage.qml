pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "青少年模式": the switch (on freely, off with the password), what the mode
// restricts, and the note on the password.
Rectangle {
    id: page
    objectName: "youthModePage"
    color: AppTheme.pageBackground

    readonly property YouthModePageState state: SettingsUi.createYouthModePageState(page)

    Connections {
        target: page.state
        function onWrongPassword() { wrongPassword.open() }
    }

    SettingsPageHeader { id: header; title: "青少年模式" }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: body.height + 40
        clip: true
        Column {
            id: body
            width: Math.min(600, page.width - 32)
            x: (page.width - width) / 2
            y: 16
            spacing: 14

            SettingsCard {
                Item {
                    width: parent.width
                    height: 56
                    Text {
                        textFormat: Text.PlainText
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        text: "青少年模式"
                        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        color: AppTheme.titleText
                    }
                    AppSwitch {
                        id: toggle
                        objectName: "youthModeSwitch"
                        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        checked: page.state.switchOn
                        // The page decides: on at once, off only after the password.
                        onToggled: {
                            checked = Qt.binding(function() { return page.state.switchOn })
                            if (page.state.switchOn) {
                                passwordField.text = ""
                                passwordDialog.open()
                            } else {
                                page.state.turnOn()
                            }
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: "开启青少年模式后，以下功能将受到限制："
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }

            SettingsCard {
                Repeater {
                    model: [
                        { title: "朋友圈", detail: "无法浏览和发布动态" },
                        { title: "积分钱包", detail: "无法使用积分充值、转账和红包功能" },
                        { title: "扫一扫", detail: "无法使用扫码功能" },
                        { title: "会议", detail: "无法发起或加入会议" }
                    ]
                    delegate: Item {
                        id: restricted
                        required property var modelData
                        required property int index
                        width: parent ? parent.width : 0
                        // Grows with the text size, the lines wrapping before the padlock.
                        height: Math.max(64, texts.implicitHeight + 16)
                        Column {
                            id: texts
                            anchors { left: parent.left; leftMargin: 16; right: lock.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                            spacing: 4
                            Text { width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: restricted.modelData.title; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText }
                            Text { width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: restricted.modelData.detail; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.secondaryText }
                        }
                        PadlockMark {
                            id: lock
                            objectName: "youthModeLock" + restricted.index
                            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                            color: page.state.switchOn ? AppTheme.danger : AppTheme.secondaryText
                        }
                        Rectangle {
                            visible: restricted.index < 3
                            anchors { bottom: parent.bottom; left: parent.left; leftMargin: 16; right: parent.right }
                            height: 0.5
                            color: AppTheme.divider
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "youthModeNote"
                width: parent.width
                wrapMode: Text.Wrap
                text: "关闭青少年模式需要输入密码验证。默认密码为 " + SettingsUi.youthModeDefaultCode + "。"
                font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
        }
    }

    SettingsAlert {
        id: passwordDialog
        objectName: "youthModePasswordDialog"
        title: "关闭青少年模式"
        confirmText: "确定"
        destructive: true
        onConfirmed: page.state.turnOff(passwordField.text)
        content: TextField {
            id: passwordField
            objectName: "youthModePasswordField"
            width: parent ? parent.width : 200
            placeholderText: "请输入密码"
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 4
        }
    }

    SettingsAlert {
        id: wrongPassword
        objectName: "youthModeWrongPasswordDialog"
        title: "密码错误"
        text: "请输入正确的密码"
        cancelText: ""
        confirmText: "确定"
    }
}
