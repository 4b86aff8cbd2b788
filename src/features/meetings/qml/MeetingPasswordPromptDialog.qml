import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Meetings

// "输入会议密码": the password a join needs. Answers the trimmed text, or
// nothing when cancelled; after a wrong one it opens with that said.
MeetingModalLayer {
    id: dialog
    objectName: "meetingPasswordPromptDialog"
    signal answered(string password)
    signal cancelled()
    property string errorText: ""

    function show(passwordWasWrong) {
        field.text = ""
        errorText = passwordWasWrong ? "密码错误，请重新输入" : ""
        open()
        field.forceActiveFocus()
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
            Text { textFormat: Text.PlainText; text: "输入会议密码"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText }
            Text { textFormat: Text.PlainText; text: "该会议需要密码才能加入"; font.pixelSize: AppTextSizes.small26; color: AppTheme.bodyText }
            TextField {
                id: field
                objectName: "meetingPromptField"
                width: parent.width
                placeholderText: "请输入密码"
                echoMode: TextInput.Password
                passwordCharacter: "•"
                maximumLength: 8
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: dialog.errorText = ""
            }
            Text {
                textFormat: Text.PlainText
                objectName: "meetingPromptError"
                visible: dialog.errorText !== ""
                text: dialog.errorText
                font.pixelSize: AppTextSizes.caption22
                color: AppTheme.danger
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                AppButton {
                    objectName: "meetingPromptCancel"
                    text: "取消"
                    onClicked: { dialog.close(); dialog.cancelled() }
                }
                AppButton {
                    objectName: "meetingPromptJoin"
                    kind: "primary"
                    text: "加入"
                    onClicked: {
                        const check = MeetingPages.checkPromptPassword(field.text)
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
