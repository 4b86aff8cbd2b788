import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// "发送好友请求": the verification message, pre-filled and editable, up to
// maxLength characters. "发送" answers the trimmed text (an emptied input
// answers ""); "取消" only closes. A tap outside does not close it.
AppDialog {
    id: dialog
    objectName: "friendRequestDialog"
    property int maxLength: 30
    signal sendRequested(string message)

    anchors.centerIn: parent
    width: 360
    modal: true
    closePolicy: Popup.NoAutoClose
    title: "发送好友请求"

    onAboutToShow: input.text = "你好，我想加你为好友"

    readonly property Rectangle contentBody: Rectangle {
        implicitHeight: 84
        radius: AppRadius.r8
        color: AppTheme.inputFill
        TextArea {
            id: input
            objectName: "friendRequestMessageField"
            anchors.fill: parent
            placeholderText: "输入验证消息"
            wrapMode: TextEdit.Wrap
            background: null
            color: AppTheme.titleText
            // Input stops at the limit (a paste is cut there).
            onTextChanged: if (text.length > dialog.maxLength) text = text.slice(0, dialog.maxLength)
        }
    }
    contentItem: dialog.contentBody
    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 12
        spacing: 12
        AppButton {
            objectName: "friendRequestSendButton"
            kind: "primary"
            text: "发送"
            onClicked: { const message = input.text.trim(); dialog.close(); dialog.sendRequested(message) }
        }
        AppButton {
            objectName: "friendRequestCancelButton"
            text: "取消"
            onClicked: dialog.close()
        }
    }
}
