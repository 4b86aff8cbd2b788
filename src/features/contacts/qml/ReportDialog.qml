pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Contacts

// The report sheet: six reasons, an optional note of up to 200
// characters, and the submit button; the answer is told as it is.
Popup {
    id: sheet
    objectName: "reportDialog"
    property alias targetId: dialogState.targetId
    property alias targetType: dialogState.targetType
    modal: true
    width: parent ? Math.min(parent.width, 480) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0

    ReportDialogState {
        id: dialogState
        onToastRequested: function(message, type) { AppToast.show(message, type === "error" ? AppToast.Error : AppToast.Info) }
        onCloseRequested: function(submitted) {
            sheet.close()
            if (submitted)
                submittedDialog.open()
        }
    }

    background: Rectangle { color: AppTheme.card; radius: AppRadius.r12 }
    palette.text: AppTheme.titleText
    palette.base: AppTheme.inputFill
    palette.placeholderText: AppTheme.secondaryText

    Column {
        width: parent.width
        spacing: 4
        Text { textFormat: Text.PlainText; text: "举报"; font: AppTextStyles.title34; color: AppTheme.danger }
        Repeater {
            model: dialogState.reasons
            Rectangle {
                required property string modelData
                width: parent.width; height: 44
                color: dialogState.selectedReason === modelData ? AppTheme.inputFill : "transparent"
                Text {
                    textFormat: Text.PlainText
                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    text: parent.modelData
                    color: AppTheme.titleText
                }
                Text {
                    textFormat: Text.PlainText
                    visible: dialogState.selectedReason === parent.modelData
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    text: "✓"; color: AppTheme.accent
                }
                MouseArea { anchors.fill: parent; onClicked: { note.focus = false; dialogState.selectReason(parent.modelData) } }
            }
        }
        TextArea {
            id: note
            objectName: "reportNote"
            width: parent.width
            placeholderText: "补充说明（选填）"
            onTextChanged: if (length > 200) remove(200, length)
        }
        AppButton {
            objectName: "reportSubmit"
            kind: "destructive"
            width: parent.width
            enabled: !dialogState.submitting
            text: "提交举报"
            busy: dialogState.submitting
            onClicked: dialogState.submit(note.text)
        }
    }

    AppDialog {
        id: submittedDialog
        anchors.centerIn: parent
        modal: true
        title: "举报已提交"
        Column {
            spacing: AppSpacing.s12
            Label { textFormat: Text.PlainText; width: 280; wrapMode: Text.WordWrap; color: AppTheme.titleText; text: "感谢您的反馈，我们将在3个工作日内处理，结果将通过「Quorvane团队」消息通知您。" }
            AppButton { text: "知道了"; onClicked: submittedDialog.close() }
        }
    }
}
