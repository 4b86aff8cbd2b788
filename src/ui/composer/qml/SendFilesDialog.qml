pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Composer

// The confirmation of dropped or pasted files: the list with sizes, remove,
// add more, send or cancel. A tap outside cancels.
AppDialog {
    id: dialog
    objectName: "sendFilesDialog"
    required property SendFilesDialogState dialogState

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 360
    height: Math.min(480, implicitHeight)
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 0
    topPadding: 0
    Component.onCompleted: open()
    onClosed: dialogState.cancel()

    // The content is a type of its own: ids inside an object given to the
    // deferred contentItem would make its creation immediate.
    component FilesContent: Column {
        Column {
            padding: 16
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: "发送文件"
                font.weight: Font.DemiBold
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.titleText
            }
            Text {
                textFormat: Text.PlainText
                objectName: "sendFilesCount"
                text: dialog.dialogState.countText
                font.pixelSize: AppTextSizes.caption24
                color: AppTheme.tabLabel
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
        ListView {
            id: list
            objectName: "sendFilesList"
            width: parent.width
            height: Math.min(contentHeight, 480 - 130)
            clip: true
            model: dialog.dialogState.rows
            delegate: SendFileRow {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                name: modelData.name
                sizeText: modelData.sizeText
                icon: modelData.icon
                onRemove: dialog.dialogState.removeFileAt(row.index)
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
        Item {
            width: parent.width
            height: 52
            AppButton {
                objectName: "sendFilesAdd"
                flat: true
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "添加"
                onClicked: dialog.dialogState.addFiles()
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AppButton {
                    objectName: "sendFilesCancel"
                    flat: true
                    text: "取消"
                    onClicked: dialog.close()
                }
                AppButton {
                    objectName: "sendFilesConfirm"
                    kind: "primary"
                    text: "发送"
                    onClicked: {
                        dialog.dialogState.confirm()
                        dialog.close()
                    }
                }
            }
        }
    }
    contentItem: FilesContent {}
}
