import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit

// The confirmation of one pasted or dropped picture: its preview, then
// send or cancel. A tap outside cancels.
AppDialog {
    id: dialog
    objectName: "sendImageDialog"
    required property string imagePath
    signal confirmed()
    signal dismissed()

    property bool answered: false
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 420
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    title: "发送图片"
    Component.onCompleted: open()
    onClosed: if (!answered) dismissed()

    contentItem: Column {
        spacing: 12
        Image {
            objectName: "sendImagePreview"
            width: parent.width
            height: 280
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            // Decoded at the size shown, not at the picture's own.
            sourceSize.width: 800
            sourceSize.height: 560
            source: dialog.imagePath === "" ? "" : "file://" + dialog.imagePath
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "sendImageCancel"
                flat: true
                text: "取消"
                onClicked: dialog.close()
            }
            Button {
                objectName: "sendImageConfirm"
                text: "发送"
                highlighted: true
                onClicked: {
                    dialog.answered = true
                    dialog.confirmed()
                    dialog.close()
                }
            }
        }
    }
}
