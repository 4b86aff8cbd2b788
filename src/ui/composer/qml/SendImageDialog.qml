pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Composer

// The confirmation of one pasted or dropped picture: its preview, which a
// click (or the pencil) opens in the picture editor, then send or cancel.
// confirmed carries the file to send: the edited copy once something was
// drawn. A tap outside cancels.
AppDialog {
    id: dialog
    objectName: "sendImageDialog"
    required property string imagePath
    signal confirmed(string file)
    signal dismissed()

    property bool answered: false
    readonly property real roomWidth: parent ? parent.width : 800
    readonly property real roomHeight: parent ? parent.height : 600
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(280, Math.min(520, roomWidth - 32))
    height: Math.min(implicitHeight, Math.max(roomHeight - 32, 320))
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 0
    topPadding: 0
    Component.onCompleted: open()
    onClosed: if (!answered) dismissed()

    SendImageDialogState {
        id: dialogState
        pictureFile: dialog.imagePath
    }

    Component { id: editorPage; ImageEditorPage {} }
    function editImage() {
        if (!dialogState.beginEdit())
            return
        const editor = editorPage.createObject(dialog, { parent: dialog.parent, imagePath: dialogState.currentFile, confirmLabel: "完成" }) as ImageEditorPage
        editor.finished.connect(function(path) { dialogState.editFinished(path) })
    }

    // The content is a type of its own: ids inside an object given to the
    // deferred contentItem would make its creation immediate.
    component PictureContent: Column {
        Item {
            width: parent.width
            height: 48
            Text {
                textFormat: Text.PlainText
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "发送图片"
                font.weight: Font.DemiBold
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.titleText
            }
            AbstractButton {
                objectName: "sendImageClose"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                contentItem: AppIcon { name: "close"; size: 16; color: AppTheme.tabLabel }
                background: Item {}
                onClicked: dialog.close()
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
        Item {
            width: parent.width
            height: Math.max(220, Math.min(420, 0.56 * dialog.roomHeight)) + 24
            Rectangle {
                id: previewPanel
                objectName: "sendImagePreviewArea"
                x: 12
                y: 12
                width: parent.width - 24
                height: parent.height - 24
                radius: AppRadius.r10
                color: AppTheme.divider
                clip: true
                Image {
                    id: preview
                    objectName: "sendImagePreview"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    // Synchronous, so that the edited copy replaces the
                    // picture without a blank frame; decoded at the size shown.
                    asynchronous: false
                    sourceSize.width: 1040
                    sourceSize.height: 840
                    source: dialogState.currentFile === "" ? "" : "file://" + dialogState.currentFile
                }
                Column {
                    anchors.centerIn: parent
                    visible: preview.status === Image.Error
                    spacing: 8
                    AppIcon { objectName: "sendImageUnreadableIcon"; anchors.horizontalCenter: parent.horizontalCenter; name: "photo"; size: 40; color: AppTheme.tabLabel }
                    Text { textFormat: Text.PlainText; objectName: "sendImageUnreadable"; text: "图片无法预览"; color: AppTheme.tabLabel; font.pixelSize: AppTextSizes.small26 }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.editImage()
                }
                Row {
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 10
                    anchors.rightMargin: 10
                    spacing: 8
                    Repeater {
                        model: [{ key: "Edit", glyph: "✎", hint: "编辑" }, { key: "Cancel", glyph: "✕", hint: "取消" }]
                        delegate: AbstractButton {
                            id: imageAction
                            required property var modelData
                            objectName: "sendImage" + modelData.key + "Action"
                            width: 34
                            height: 34
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: modelData.hint
                            background: Rectangle { radius: AppRadius.r17; color: AppTheme.scrim }
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: imageAction.modelData.glyph
                                color: AppTheme.onAccent
                                font.pixelSize: AppTextSizes.title36
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: {
                                if (modelData.key === "Edit")
                                    dialog.editImage()
                                else
                                    dialog.close()
                            }
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    visible: dialogState.editing
                    color: AppTheme.scrim
                    BusyIndicator { anchors.centerIn: parent; running: parent.visible; palette.dark: AppTheme.onMediaText }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
        Item {
            width: parent.width
            height: 56
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AppButton {
                    objectName: "sendImageCancel"
                    flat: true
                    text: "取消"
                    onClicked: dialog.close()
                }
                AppButton {
                    objectName: "sendImageConfirm"
                    kind: "primary"
                    text: "发送"
                    onClicked: {
                        dialog.answered = true
                        dialog.confirmed(dialogState.currentFile)
                        dialog.close()
                    }
                }
            }
        }
    }
    contentItem: PictureContent {}
}
