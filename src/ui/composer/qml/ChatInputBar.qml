import QtQuick
import Quorvane.Kit
import QtQuick.Controls.Basic
import Quorvane.Messages
import Quorvane.Composer
import Quorvane.Media

// The chat's composing area, top to bottom: the mention picker (while an
// "@" is typed in a group), the quoted message, the resize strip, the tool
// buttons, the character counter, the message field and the emoji panel.
// Enter is decided by the bar's state; everything else is the page's.
//
// Inputs: barState (Enter, height, call button), inputState (the page's
// input side: send, emoji panel, quote, mentions, paste), and from the
// chat's controller: members, myUserId, conversation, mentionActive,
// mentionQuery, mentionAt.
// Signals: inputChanged(text, cursor) on every edit (the controller's
// mention and typing state), pickFileRequested, pickMediaRequested.
Rectangle {
    id: root
    objectName: "chatInputBar"

    property ChatInputBarState barState
    property ChatInputState inputState
    property var members: ({})
    property string myUserId
    property var conversation: ({})
    property bool mentionActive: false
    property string mentionQuery
    property int mentionAt: -1

    signal inputChanged(string text, int cursor)
    signal pickFileRequested()
    signal pickMediaRequested()

    readonly property bool emojiPanelOpen: inputState !== null && inputState.emojiPanelOpen
    readonly property alias field: field

    implicitHeight: column.implicitHeight
    height: implicitHeight
    color: AppTheme.card

    function applyEdit(edit) {
        if (edit === undefined || edit === null || edit.text === undefined)
            return
        field.text = edit.text
        field.cursorPosition = edit.cursor
    }
    function insertAtCursor(text) {
        if (root.inputState)
            root.applyEdit(root.inputState.insertAtCursor(field.text, field.selectionStart, field.selectionEnd, text))
    }

    Column {
        id: column
        width: parent.width

        MentionPicker {
            width: parent.width
            visible: root.mentionActive && implicitHeight > 0
            height: visible ? implicitHeight : 0
            members: root.members
            myUserId: root.myUserId
            query: root.mentionQuery
            canMentionAll: ChatViewRules.isGroupOwnerOrAdmin(root.conversation, root.myUserId)
            onSelected: function(userId, name) {
                if (root.inputState)
                    root.applyEdit(root.inputState.completeMention(userId, name, field.text, root.mentionAt, field.cursorPosition))
            }
        }

        ReplyBar {
            width: parent.width
            replyTarget: root.inputState ? root.inputState.replyTarget : null
            members: root.members
            myUserId: root.myUserId
            conversation: root.conversation
            onCancelRequested: root.inputState.cancelReply()
        }

        Rectangle {
            id: strip
            objectName: "inputResizeStrip"
            width: parent.width
            height: 6
            color: "transparent"
            Rectangle {
                anchors.centerIn: parent
                width: 36; height: 3; radius: AppRadius.bar
                color: AppTheme.divider
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.SizeVerCursor
                property real lastY: 0
                onPressed: function(mouse) { lastY = mouse.y }
                onPositionChanged: function(mouse) {
                    if (root.barState) root.barState.resizeInput(mouse.y - lastY)
                }
            }
        }

        ChatInputToolbar {
            emojiPanelOpen: root.emojiPanelOpen
            showVoiceCall: root.barState !== null && root.barState.showVoiceCall
            onEmojiToggled: if (root.inputState) root.inputState.toggleEmojiPanel()
            onPickFileRequested: root.pickFileRequested()
            onPickMediaRequested: root.pickMediaRequested()
            onVoiceCallRequested: if (root.barState) root.barState.startVoiceCall()
            recording: root.inputState !== null && root.inputState.recordingActive
            recordingSeconds: root.inputState !== null ? root.inputState.recordingSeconds : 0
            onRecordPressed: if (root.inputState) root.inputState.startVoiceRecording()
            onRecordReleased: if (root.inputState) root.inputState.finishVoiceRecording()
            onRecordCancelled: if (root.inputState) root.inputState.cancelVoiceRecording()
        }

        Rectangle { width: parent.width; height: 0.5; color: AppTheme.divider }

        InputCharCounter {
            width: parent.width - 16
            x: 8
            length: field.length
        }

        ScrollView {
            x: 8
            width: parent.width - 16
            height: root.barState ? root.barState.inputHeight : 120
            TextArea {
                id: field
                objectName: "composerInput"
                wrapMode: TextEdit.Wrap
                focus: true
                font.pixelSize: AppTextSizes.body30
                placeholderText: "发送消息..."
                color: AppTheme.titleText
                placeholderTextColor: AppTheme.secondaryText
                background: null
                // The field makes its cursor and is its parent.
                cursorDelegate: Rectangle { width: 2; radius: AppRadius.r2; color: AppTheme.accent; visible: (parent as TextEdit)?.cursorVisible ?? false }
                Keys.onPressed: function(event) {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && root.barState) {
                        event.accepted = root.barState.handleEnterKey(event.key, (event.modifiers & Qt.ShiftModifier) !== 0,
                                                                      field.preeditText.length > 0, field.text)
                    } else if (event.matches(StandardKey.Paste) && root.inputState) {
                        // Files and pictures on the clipboard go to the send
                        // dialogs; text comes back through textInsertRequested.
                        root.inputState.paste()
                        event.accepted = true
                    }
                }
                // Every edit and every cursor move: the controller's mention
                // state looks at the text before the cursor.
                onTextChanged: root.inputChanged(field.text, Math.min(field.text.length, field.cursorPosition))
                onCursorPositionChanged: root.inputChanged(field.text, Math.min(field.text.length, field.cursorPosition))
                onActiveFocusChanged: if (activeFocus && root.inputState && root.inputState.emojiPanelOpen) root.inputState.fieldTapped()
                TapHandler {
                    onTapped: if (root.inputState) root.inputState.fieldTapped()
                }
            }
        }

        // Sends as Enter does; offered for a text that Enter would send.
        Item {
            width: parent.width
            height: 40
            AppButton {
                objectName: "sendButton"
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                width: 64; height: AppSizes.buttonCompact
                kind: "primary"
                text: "发送"
                font: AppTextStyles.body28
                // The input keeps the keyboard: a click sends, the caret stays.
                focusPolicy: Qt.NoFocus
                readonly property bool ready: ChatViewRules.canSendOnEnter(field.text)
                enabled: ready && root.barState !== null
                onClicked: root.barState.handleEnterKey(Qt.Key_Return, false, field.preeditText.length > 0, field.text)
            }
        }

        // Built anew each time it opens: its favourites are read again.
        Loader {
            id: stickerPanelLoader
            objectName: "stickerPanelLoader"
            width: parent.width
            height: active ? 280 : 0
            active: root.emojiPanelOpen
            sourceComponent: StickerPanel {
                objectName: "stickerPanel"
                withDice: true
            }
        }
        // The panel, made from a component, sees no id of this file: its
        // choices are taken here.
        Connections {
            target: stickerPanelLoader.item as StickerPanel
            function onEmojiSelected(emoji) { root.insertAtCursor(emoji) }
            function onStickerSelected(sticker) { if (root.inputState) root.inputState.sendSticker(sticker) }
            function onDiceSelected() { if (root.inputState) root.inputState.sendDice() }
        }
    }

    Connections {
        target: root.barState
        function onClearInputRequested() { field.clear() }
    }
    Connections {
        target: root.inputState
        function onTextInsertRequested(text) { root.insertAtCursor(text) }
        function onFocusInputRequested() { field.forceActiveFocus() }
    }
}
