pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Account

// The registration page, pushed by the login page: a header over a card on
// narrow windows, a centred card on wide ones. All logic is in its state;
// the page only closes itself when the state asks.
Item {
    id: page
    objectName: "registerPage"

    readonly property RegisterPageState state: AccountUi.createRegisterPageState(page)
    readonly property bool wide: LayoutModes.isWide(width)
    signal back()

    function close() {
        if (AccountUi.isRootTopPage(page))
            AccountUi.popRootPage()
        page.back()
    }

    Connections {
        target: page.state
        function onCloseRequested() { page.close() }
        function onFocusInviteCodeRequested() { if (page.form.inviteField) page.form.inviteField.input.forceActiveFocus() }
    }

    Rectangle { anchors.fill: parent; color: page.wide ? AppTheme.accentTint : AppTheme.card }

    component RegisterForm: Column {
        property alias inviteField: inviteField
        property alias submitButton: registerButton
        spacing: 12

        Column {
            spacing: 6
            Text { textFormat: Text.PlainText; text: "注册"; font: AppTextStyles.fontAtScale(20, AppTextStyles.textScale, 700); color: AppTheme.titleText }
            Rectangle { width: 24; height: 3; radius: AppRadius.r2; color: AppTheme.accent }
        }

        LabeledTextField {
            id: usernameField
            objectName: "registerUsernameField"
            width: parent.width
            label: "用户名"
            hint: "请输入至少3位英文字母、数字或下划线"
            maximumLength: 20
            enterKeyType: Qt.EnterKeyNext
            onSubmitted: nicknameField.input.forceActiveFocus()
            onTextChanged: page.state.username = text
        }
        Text { objectName: "registerUsernameError"; visible: text.length > 0; width: parent.width; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: AppTheme.danger; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); text: page.state.usernameError }

        LabeledTextField {
            id: nicknameField
            objectName: "registerNicknameField"
            width: parent.width
            label: "昵称"
            hint: "请输入昵称"
            maximumLength: 30
            enterKeyType: Qt.EnterKeyNext
            onSubmitted: passwordField.input.forceActiveFocus()
            onTextChanged: page.state.nickname = text
        }

        LabeledTextField {
            id: passwordField
            objectName: "registerPasswordField"
            width: parent.width
            label: "密码"
            hint: "请输入至少6位密码"
            maximumLength: 50
            obscure: page.state.obscurePassword
            enterKeyType: Qt.EnterKeyNext
            onSubmitted: confirmField.input.forceActiveFocus()
            onTextChanged: page.state.password = text
            suffix: Text {
                textFormat: Text.PlainText
                objectName: "registerPasswordEye"
                text: page.state.obscurePassword ? "◡̸" : "◉"
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.secondaryText
                MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.state.toggleObscurePassword() }
            }
        }
        Text { objectName: "registerPasswordError"; visible: text.length > 0; width: parent.width; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: AppTheme.danger; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); text: page.state.passwordError }

        LabeledTextField {
            id: confirmField
            objectName: "registerConfirmField"
            width: parent.width
            label: "确认密码"
            hint: "请再次输入密码"
            maximumLength: 50
            obscure: page.state.obscureConfirmPassword
            enterKeyType: page.state.inviteCodeVisible ? Qt.EnterKeyNext : Qt.EnterKeyDone
            onSubmitted: page.state.confirmationAction()
            onTextChanged: page.state.confirmPassword = text
            suffix: Text {
                textFormat: Text.PlainText
                objectName: "registerConfirmEye"
                text: page.state.obscureConfirmPassword ? "◡̸" : "◉"
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.secondaryText
                MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.state.toggleObscureConfirmPassword() }
            }
        }
        Text { objectName: "registerConfirmError"; visible: text.length > 0; width: parent.width; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: AppTheme.danger; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); text: page.state.confirmPasswordError }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: "用户名至少3个字符，只能包含英文字母、数字和下划线；密码至少6个字符"
            color: AppTheme.secondaryText
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
        }

        LabeledTextField {
            id: inviteField
            objectName: "registerInviteField"
            visible: page.state.inviteCodeVisible
            width: parent.width
            label: page.state.inviteCodeRequired ? "邀请码" : "邀请码（选填）"
            hint: page.state.inviteCodeRequired ? "请输入邀请码" : "请输入邀请码（选填）"
            maximumLength: 50
            enterKeyType: Qt.EnterKeyDone
            onSubmitted: page.state.trigger()
            onTextChanged: page.state.inviteCode = text
        }
        Text {
            objectName: "registerInviteError"
            width: parent.width
            textFormat: Text.PlainText; wrapMode: Text.Wrap; color: AppTheme.danger; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
            visible: page.state.inviteCodeVisible && text.length > 0
            text: page.state.inviteCodeError
        }

        Row {
            objectName: "registerSubmitError"
            visible: page.state.submitError.length > 0
            width: parent.width
            spacing: 6
            Text { textFormat: Text.PlainText; text: "⊘"; color: AppTheme.danger; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 700) }
            Text {
                objectName: "registerSubmitErrorText"
                width: parent.width - 20
                text: page.state.submitError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.danger
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
            }
        }
        Row {
            objectName: "registerSuccess"
            visible: page.state.successMessage.length > 0
            width: parent.width
            spacing: 6
            Text { textFormat: Text.PlainText; text: "✔"; color: AppTheme.success; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 700) }
            Text {
                textFormat: Text.PlainText
                objectName: "registerSuccessText"
                text: page.state.successMessage
                color: AppTheme.success
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
            }
        }

        Item {
            width: parent.width; height: loginLink.height
            Row {
                id: loginLink
                objectName: "registerLoginLink"
                anchors.right: parent.right
                Text { textFormat: Text.PlainText; text: "已有账号？"; color: AppTheme.bodyText; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale) }
                Text { textFormat: Text.PlainText; text: "去登录"; color: AppTheme.accent; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 600) }
            }
            MouseArea { anchors.fill: loginLink; onClicked: page.close() }
        }

        AgreementLine {
            width: parent.width
            agreed: page.state.agreementAccepted
            onChanged: (value) => page.state.agreementAccepted = value
            onUserAgreementRequested: page.openLegal("用户协议", AccountUi.userAgreementUrl)
            onPrivacyPolicyRequested: page.openLegal("隐私政策", AccountUi.privacyPolicyUrl)
        }

        Rectangle {
            id: registerButton
            objectName: "registerButton"
            width: parent.width
            height: 48
            radius: AppRadius.r12
            color: AppTheme.accent
            opacity: page.state.submitEnabled ? 1.0 : 0.4
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: !page.state.isSubmitting
                text: "注册"
                color: AppTheme.onAccent
                font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600)
            }
            BusyIndicator {
                objectName: "registerSpinner"
                anchors.centerIn: parent
                visible: page.state.isSubmitting
                running: visible
                width: 20; height: 20
                palette.dark: AppTheme.onAccent
            }
            MouseArea {
                anchors.fill: parent
                enabled: page.state.submitEnabled
                onClicked: page.state.trigger()
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "registerVersionText"
            visible: page.state.versionText.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.state.versionText
            color: AppTheme.placeholderText
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
        }
    }

    function openLegal(title, url) {
        AccountUi.pushRootPage(legalPage, { "title": title, "url": url })
    }
    Component {
        id: legalPage
        LegalDocumentPage { onBack: AccountUi.popRootPage() }
    }

    Flickable {
        id: scroller
        objectName: "registerScroller"
        anchors.fill: parent
        contentHeight: body.height + 48
        clip: true
        // An error line that grows the form must not push "注册" out of the
        // window: the page scrolls as far as it takes to show the button
        // again.
        onContentHeightChanged: keepSubmitLater.restart()
        Timer { id: keepSubmitLater; interval: 0; onTriggered: page.keepSubmitInView() }

        Column {
            id: body
            width: page.wide ? Math.min(420, page.width - 48) : page.width
            x: (page.width - width) / 2
            y: page.wide ? 48 : 0
            spacing: page.wide ? 20 : 0

            Row {
                visible: page.wide
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text { textFormat: Text.PlainText; text: "欢迎注册"; font: AppTextStyles.fontAtScale(24, AppTextStyles.textScale, 700); color: AppTheme.titleText }
                Text { textFormat: Text.PlainText; text: "Quorvane"; font: AppTextStyles.fontAtScale(24, AppTextStyles.textScale, 700); color: AppTheme.accent }
            }

            // Narrow: the header band the card overlaps.
            Rectangle {
                visible: !page.wide
                width: parent.width
                height: visible ? ScreenScale.h(480) : 0
                gradient: Gradient {
                    GradientStop { position: 0.0; color: AppTheme.accent }
                    GradientStop { position: 1.0; color: AppTheme.accent }
                }
                Column {
                    x: 24; y: 48
                    spacing: 8
                    Image {
                        source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/logo_rounded.png"
                        width: 48; height: 48
                    }
                    Text { textFormat: Text.PlainText; text: "HELLO"; font: AppTextStyles.fontAtScale(24, AppTextStyles.textScale, 700); color: AppTheme.onAccent }
                    Row {
                        spacing: 4
                        Text { textFormat: Text.PlainText; text: "欢迎登录"; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale); color: AppTheme.onAccent }
                        Text { textFormat: Text.PlainText; text: "Quorvane"; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 700); color: AppTheme.onAccent }
                    }
                }
            }

            // The card; on narrow windows its top overlaps the band.
            Item {
                readonly property real overlap: page.wide ? 0 : ScreenScale.h(56)
                width: parent.width
                height: card.height - overlap
                Rectangle {
                    id: card
                    width: parent.width - (page.wide ? 0 : 24)
                    x: page.wide ? 0 : 12
                    y: -parent.overlap
                    height: registerForm.height + 64
                    radius: AppRadius.r18
                    color: AppTheme.card
                    border.color: AppTheme.border
                    RegisterForm {
                        id: registerForm
                        x: 32; y: 32
                        width: parent.width - 64
                    }
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "registerBackButton"
        anchors { top: parent.top; left: parent.left; margins: 16 }
        text: "‹"
        font.pixelSize: AppFixedText.glyph28
        color: page.wide ? AppTheme.titleText : AppTheme.onAccent
        MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.close() }
    }

    property alias form: registerForm
    readonly property bool showsErrorLine: page.state.usernameError.length > 0 || page.state.passwordError.length > 0
                                           || page.state.confirmPasswordError.length > 0
                                           || page.state.inviteCodeError.length > 0 || page.state.submitError.length > 0
    function keepSubmitInView() {
        const button = page.form ? page.form.submitButton : null
        if (button === null || !page.visible || button.height <= 0 || !page.showsErrorLine)
            return
        const bottom = button.mapToItem(scroller.contentItem, 0, button.height).y + 12
        const shown = scroller.contentY + scroller.height
        if (bottom > shown && button.mapToItem(scroller.contentItem, 0, 0).y > scroller.contentY)
            scroller.contentY = Math.min(bottom - scroller.height, Math.max(0, scroller.contentHeight - scroller.height))
    }
    Component.onCompleted: page.state.loadAppVersion()
}
