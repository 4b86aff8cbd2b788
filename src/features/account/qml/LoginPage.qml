pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Account

// The login page: a centred column on wide windows, a header over a sheet on
// narrow ones; both hold the saved-account list and the form. All logic is
// in its state.
Item {
    id: page
    objectName: "loginPage"

    readonly property LoginPageState state: AccountUi.createLoginPageState(page)
    readonly property bool wide: width >= 600
    signal registerRequested()
    signal networkSettingsRequested()

    function openLegal(title, url) {
        AccountUi.pushRootPage(legalPage, { "title": title, "url": url })
    }

    // The link pushes the registration page; it closes itself and the user
    // signs in here afterwards.
    onRegisterRequested: AccountUi.pushRootPage(registerPage)
    Component {
        id: registerPage
        RegisterPage {}
    }

    Component {
        id: legalPage
        LegalDocumentPage { onBack: AccountUi.popRootPage() }
    }

    Rectangle { anchors.fill: parent; color: page.wide ? AppTheme.inputFill : AppTheme.card }

    Connections {
        target: page.state
        function onFocusPasswordRequested() { page.form.passwordField.input.forceActiveFocus() }
    }

    // The form, shared by both arrangements.
    component LoginForm: Column {
        id: formColumn
        property alias passwordField: passwordField
        spacing: 14

        Column {
            spacing: 6
            Text { textFormat: Text.PlainText; text: "登录"; font: AppTextStyles.fontAtScale(20, AppTextStyles.textScale, 600); color: AppTheme.titleText }
            Rectangle { width: 24; height: 3; radius: AppRadius.r2; color: AppTheme.accent }
        }

        LabeledTextField {
            id: usernameField
            objectName: "loginUsernameField"
            width: parent.width
            label: "用户名"
            hint: "请输入用户名（英文字母、数字或下划线）"
            maximumLength: 30
            enterKeyType: Qt.EnterKeyNext
            text: page.state.username
            onSubmitted: passwordField.input.forceActiveFocus()
            Binding { target: page.state; property: "username"; value: usernameField.text }
        }

        LabeledTextField {
            id: passwordField
            objectName: "loginPasswordField"
            width: parent.width
            label: "密码"
            hint: "请输入密码"
            maximumLength: 50
            obscure: page.state.obscurePassword
            enterKeyType: Qt.EnterKeyDone
            text: page.state.password
            onSubmitted: page.state.trigger()
            Binding { target: page.state; property: "password"; value: passwordField.text }
            suffix: Text {
                textFormat: Text.PlainText
                objectName: "loginPasswordEye"
                text: page.state.obscurePassword ? "◡̸" : "◉"
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.secondaryText
                MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.state.toggleObscurePassword() }
            }
        }

        Text {
            objectName: "loginErrorText"
            visible: page.state.hasError
            width: parent.width
            text: page.state.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.danger
            font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
        }

        Item {
            width: parent.width; height: registerLink.height
            Text {
                textFormat: Text.PlainText
                id: registerLink
                objectName: "loginRegisterLink"
                anchors.right: parent.right
                text: "注册"
                color: AppTheme.accent
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 500)
                MouseArea { anchors.fill: parent; onClicked: page.registerRequested() }
            }
        }

        Rectangle {
            id: loginButton
            objectName: "loginButton"
            width: parent.width
            height: 48
            radius: AppRadius.r12
            color: AppTheme.accent
            opacity: page.state.submitDimmed ? 0.5 : 1.0
            property bool enabledForInput: page.state.submitEnabled
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: !page.state.isLoading
                text: "登录"
                color: AppTheme.onAccent
                font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600)
            }
            BusyIndicator {
                objectName: "loginSpinner"
                anchors.centerIn: parent
                visible: page.state.isLoading
                running: visible
                width: 26; height: 26
                palette.dark: AppTheme.onAccent
            }
            MouseArea {
                anchors.fill: parent
                enabled: loginButton.enabledForInput
                onClicked: page.state.trigger()
            }
        }

        AgreementLine {
            width: parent.width
            agreed: page.state.agreementAccepted
            onChanged: (value) => page.state.agreementAccepted = value
            onUserAgreementRequested: page.openLegal("用户协议", AccountUi.userAgreementUrl)
            onPrivacyPolicyRequested: page.openLegal("隐私政策", AccountUi.privacyPolicyUrl)
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, body.height + 48)
        clip: true

        Column {
            id: body
            width: page.wide ? Math.min(400, page.width - 48) : page.width
            x: (page.width - width) / 2
            y: page.wide ? Math.max(24, (page.height - height) / 2) : 0
            spacing: page.wide ? 16 : 0

            // Wide: the logo, the product name and the greeting over the card.
            Column {
                visible: page.wide
                width: parent.width
                spacing: 8
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/logo_rounded.png"
                    width: 64; height: 64
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Quorvane"; font: AppTextStyles.fontAtScale(24, AppTextStyles.textScale, 700); color: AppTheme.titleText
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "欢迎登录"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.bodyText
                }
            }

            // Narrow: the header.
            Rectangle {
                visible: !page.wide
                width: parent.width
                height: visible ? 200 : 0
                color: AppTheme.warningTint
                Column {
                    x: 24; y: 36
                    spacing: 8
                    Image {
                        source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/logo_rounded.png"
                        width: 48; height: 48
                    }
                    Text { textFormat: Text.PlainText; text: "HELLO"; font: AppTextStyles.fontAtScale(24, AppTextStyles.textScale, 700); color: AppTheme.titleText }
                    Row {
                        spacing: 4
                        Text { textFormat: Text.PlainText; text: "欢迎登录"; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale); color: AppTheme.titleText }
                        Text { textFormat: Text.PlainText; text: "Quorvane"; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 700); color: AppTheme.accent }
                    }
                }
            }

            Item {
                width: parent.width
                height: sheet.height + (page.wide ? 0 : 0)
                Column {
                    id: sheet
                    width: parent.width - (page.wide ? 0 : 48)
                    x: page.wide ? 0 : 24
                    spacing: 16
                    topPadding: page.wide ? 0 : 20

                    SavedAccountsList {
                        width: parent.width
                        accounts: page.state.savedAccounts
                        onSelected: (userId) => page.state.selectSavedAccount(userId)
                        onRemoveRequested: (userId) => page.state.removeSavedAccount(userId)
                    }

                    Rectangle {
                        width: parent.width
                        height: loginForm.height + (page.wide ? 48 : 0)
                        radius: page.wide ? AppRadius.r16 : 0
                        color: AppTheme.card
                        border.color: page.wide ? AppTheme.border : "transparent"
                        LoginForm {
                            id: loginForm
                            x: page.wide ? 24 : 0
                            y: page.wide ? 24 : 0
                            width: parent.width - (page.wide ? 48 : 0)
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        visible: !page.wide
                        anchors.horizontalCenter: parent.horizontalCenter
                        objectName: "networkSettingsTextButton"
                        text: "网络设置"
                        color: AppTheme.bodyText
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                        MouseArea { anchors.fill: parent; onClicked: page.networkSettingsRequested() }
                    }

                    Text {
                        textFormat: Text.PlainText
                        objectName: "loginVersionText"
                        visible: page.state.versionText.length > 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page.state.versionText
                        color: AppTheme.placeholderText
                        font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                    }
                }
            }
        }
    }

    // Wide: "网络设置" at the top right.
    Item {
        visible: page.wide
        objectName: "networkSettingsButton"
        anchors { top: parent.top; right: parent.right; margins: 16 }
        width: networkSettingsRow.implicitWidth
        height: networkSettingsRow.implicitHeight
        Row {
            id: networkSettingsRow
            spacing: 4
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "gear"; size: 14; color: AppTheme.bodyText }
            Text { textFormat: Text.PlainText; text: "网络设置"; color: AppTheme.bodyText; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale) }
        }
        MouseArea { anchors.fill: parent; onClicked: page.networkSettingsRequested() }
    }

    property alias form: loginForm
}
