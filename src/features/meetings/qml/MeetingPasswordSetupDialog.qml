import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Meetings

// "会议密码": whether the new meeting gets a password, and which. Answers
// the empty text for none, a checked password, or nothing when cancelled.
MeetingModalLayer {
    id: dialog
    objectName: "meetingPasswordSetupDialog"
    signal answered(string password)
    signal cancelled()
    property string errorText: ""

    function show() {
        passwordSwitch.checked = false
        field.text = ""
        errorText = ""
        open()
    }

    Rectangle {
        anchors.centerIn: parent
        width: 300
        height: column.implicitHeight + 40
        radius: AppRadius.r12
        color: AppTheme.card
        Column {
            id: column
            x: 20; y: 20
            width: parent.width - 40
            spacing: 12
            Text { textFormat: Text.PlainText; text: "会议密码"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText }
            Item {
                width: parent.width; height: 32
                Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "设置密码"; font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText }
                Switch {
                    id: passwordSwitch
                    objectName: "meetingPasswordSwitch"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    onToggled: dialog.errorText = ""
                    onCheckedChanged: if (checked) field.forceActiveFocus()
                }
            }
            TextField {
                id: field
                objectName: "meetingPasswordField"
                visible: passwordSwitch.checked
                width: parent.width
                placeholderText: "4-8位数字密码"
                echoMode: TextInput.Password
                passwordCharacter: "•"
                maximumLength: 8
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: dialog.errorText = ""
            }
            Text {
                textFormat: Text.PlainText
                objectName: "meetingPasswordError"
                visible: dialog.errorText !== "" && passwordSwitch.checked
                text: dialog.errorText
                font.pixelSize: AppTextSizes.caption22
                color: AppTheme.danger
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                AppButton {
                    objectName: "meetingPasswordCancel"
                    text: "取消"
                    onClicked: { dialog.close(); dialog.cancelled() }
                }
                AppButton {
                    objectName: "meetingPasswordConfirm"
                    kind: "primary"
                    text: "确认"
                    onClicked: {
                        const check = MeetingPages.checkSetupPassword(passwordSwitch.checked, field.text)
                        if (!check.ok) {
                            dialog.errorText = check.error
                            return
                        }
                        dialog.close()
                        dialog.answered(check.answer)
                    }
                }
            }
        }
    }
}
