import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Media
import Quorvane.Moments

// The comment input of one post: the text, one picture from the gallery or
// a sticker alone, and the send button; the emoji and sticker panel shares
// the space under the input with the keyboard. It hands the content over
// with `submitted`.
Rectangle {
    id: sheet
    objectName: "momentCommentSheet"
    property string authorName
    property string replyToUserDisplayName
    // The emoji and sticker area is shown instead of the keyboard.
    property bool panelOpen: false
    // The panel is made on its first opening and kept for the sheet's life.
    property bool panelMade: false
    signal submitted(string content)
    function dismiss() { sheetState.dismiss() }
    // The sheet has opened: the keyboard goes to the text, unless the panel
    // holds its place.
    function focusField() { if (!sheet.panelOpen) field.forceActiveFocus() }

    function togglePanel() {
        if (sheet.panelOpen) {
            sheet.panelOpen = false
            field.forceActiveFocus()
        } else {
            // The keyboard goes first; the panel takes its place after it.
            field.focus = false
            panelDelay.restart()
        }
    }
    function insertEmoji(emoji) {
        const base = field.cursorPosition === field.selectionEnd ? field.selectionStart : field.selectionEnd
        sheet.showInsertion(sheetState.insertEmoji(field.text, base, emoji))
    }
    // The field after an insertion: its text and where the cursor lands.
    function showInsertion(result) {
        field.text = result.text
        field.cursorPosition = Math.min(result.cursor, field.length)
    }
    function stickerChosen(sticker) {
        if (sheetState.stickerUrl(sticker) === "") return
        sheet.panelOpen = false
        sheetState.sendSticker(sticker)
    }

    width: parent ? parent.width : 400
    implicitHeight: column.height + 20 + panelArea.height
    color: AppTheme.card
    radius: AppRadius.r16

    Timer { id: panelDelay; interval: 150; onTriggered: { sheet.panelMade = true; sheet.panelOpen = true } }

    MomentCommentSheetState {
        id: sheetState
        onSubmitted: function(content) { sheet.submitted(content) }
        onToastRequested: function(message, type) { AppToast.show(message, AppToast.Error) }
        onChanged: if (sheetState.pickedImage !== "") { sheet.panelOpen = false }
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
                sourceSize.width: 160; sourceSize.height: 160
            }
            Rectangle {
                objectName: "momentCommentClearImage"
                visible: !sheetState.sending
                anchors { right: parent.right; top: parent.top; margins: 4 }
                width: 20; height: 20; radius: width / 2; color: AppTheme.scrimStrong
                AppIcon { anchors.centerIn: parent; name: "close"; size: 12; color: AppTheme.onAccent }
                MouseArea { anchors.fill: parent; onClicked: sheetState.pickedImage = "" }
            }
        }
        Row {
            width: parent.width
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "momentCommentPanelToggle"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                horizontalAlignment: Text.AlignHCenter
                text: sheet.panelOpen ? "⌨" : "😊"
                font.pixelSize: AppTextSizes.title40
                color: AppTheme.bodyText
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: sheet.togglePanel() }
            }
            AppIcon {
                objectName: "momentCommentPickImage"
                anchors.verticalCenter: parent.verticalCenter
                name: "camera"; size: 24; color: AppTheme.bodyText
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: sheetState.pickImage() }
            }
            Rectangle {
                width: parent.width - 24 - 24 - sendButton.width - 24
                height: Math.max(36, Math.min(field.contentHeight + 16, 4 * 20 + 16))
                radius: AppRadius.r8
                color: AppTheme.inputFill
                TextArea {
                    id: field
                    objectName: "momentCommentField"
                    anchors.fill: parent
                    placeholderText: sheetState.hint(sheet.authorName, sheet.replyToUserDisplayName)
                    wrapMode: TextEdit.Wrap
                    font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                    background: null
                    focus: !sheet.panelOpen
                    onPressed: sheet.panelOpen = false
                    onTextChanged: if (length > 500) remove(500, length)
                    Keys.onReturnPressed: function(event) {
                        if (event.modifiers & Qt.ShiftModifier) event.accepted = false
                        else sheetState.send(field.text)
                    }
                }
            }
            AppButton {
                id: sendButton
                objectName: "momentCommentSend"
                kind: "primary"
                anchors.verticalCenter: parent.verticalCenter
                enabled: !sheetState.sending
                text: sheetState.sending ? "..." : "发送"
                onClicked: sheetState.send(field.text)
            }
        }
    }
    Item {
        id: panelArea
        objectName: "momentCommentPanelArea"
        anchors { top: column.bottom; topMargin: 10; left: parent.left; right: parent.right }
        height: sheet.panelOpen ? 260 : 0
        clip: true
        Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.OutQuart } }
        Loader {
            width: parent.width
            height: 260
            active: sheet.panelMade
            sourceComponent: StickerPanel {
                objectName: "momentCommentStickerPanel"
                onEmojiSelected: function(emoji) { sheet.insertEmoji(emoji) }
                onStickerSelected: function(sticker) { sheet.stickerChosen(sticker) }
            }
        }
    }
}
