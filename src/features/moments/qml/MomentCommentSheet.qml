import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Moments

// The comment input of one post: the text, one picture from the gallery,
// and the send button. It hands the content over with `submitted`.
Rectangle {
    id: sheet
    objectName: "momentCommentSheet"
    property string authorName
    property string replyToUserDisplayName
    signal submitted(string content)
    function dismiss() { sheetState.dismiss() }

    width: parent ? parent.width : 400
    implicitHeight: column.height + 20
    color: AppTheme.card
    radius: 16

    MomentCommentSheetState {
        id: sheetState
        onSubmitted: function(content) { sheet.submitted(content) }
        onToastRequested: function(message, type) { AppToast.show(message, AppToast.Error) }
    }

    Column {
        id: column
        x: 12; y: 10
        width: parent.width - 24
        spacing: 8
        Item {
            visible: sheetState.pickedImage !== ""
            width: 80; height: 80
            Image {
                anchors.fill: parent
                source: sheetState.pickedImage !== "" ? "file://" + sheetState.pickedImage : ""
                fillMode: Image.PreserveAspectCrop
                sourceSize: Qt.size(160, 160)
            }
            Rectangle {
                objectName: "momentCommentClearImage"
                visible: !sheetState.sending
                anchors { right: parent.right; top: parent.top; margins: 4 }
                width: 20; height: 20; radius: 10; color: "#99000000"
                AppIcon { anchors.centerIn: parent; name: "close"; size: 12; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: sheetState.pickedImage = "" }
            }
        }
        Row {
            width: parent.width
            spacing: 8
            AppIcon {
                objectName: "momentCommentPickImage"
                anchors.verticalCenter: parent.verticalCenter
                name: "camera"; size: 24; color: "#6B7280"
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: sheetState.pickImage() }
            }
            Rectangle {
                width: parent.width - 24 - sendButton.width - 16
                height: Math.max(36, Math.min(field.contentHeight + 16, 4 * 20 + 16))
                radius: 8
                color: AppTheme.inputFill
                TextArea {
                    id: field
                    objectName: "momentCommentField"
                    anchors.fill: parent
                    placeholderText: sheetState.hint(sheet.authorName, sheet.replyToUserDisplayName)
                    wrapMode: TextEdit.Wrap
                    font: AppTextStyles.font(15)
                    background: null
                    focus: true
                    onTextChanged: if (length > 500) remove(500, length)
                    Keys.onReturnPressed: function(event) {
                        if (event.modifiers & Qt.ShiftModifier) event.accepted = false
                        else sheetState.send(field.text)
                    }
                }
            }
            Button {
                id: sendButton
                objectName: "momentCommentSend"
                anchors.verticalCenter: parent.verticalCenter
                enabled: !sheetState.sending
                text: sheetState.sending ? "..." : "发送"
                onClicked: sheetState.send(field.text)
            }
        }
    }
}
