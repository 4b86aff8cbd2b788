pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Composer
import Quorvane.ChatPage

// The screen of one conversation: header, announcement banner, the message
// area (skeleton, reversed list or empty state, with the scroll-to-latest
// button and the unread banner over it) and the input bar, or the mute
// banner where the user may not speak. All state is the page state's.
//
// Set conversation (the open map) and the placement flags when creating
// it; setting another conversation later switches the page over.
Rectangle {
    id: page
    objectName: "chatPage"

    property var conversation: ({})
    property string pageKey
    property var jumpTargetSeqId: null
    property bool inDetailPane: false
    property bool showBackInPane: false
    property bool openedFromNotification: false

    readonly property alias pageState: pageState
    readonly property ChatMessageController controller: pageState.controller
    readonly property bool wide: inDetailPane || LayoutModes.isWide(Window.width)
    // Where the full-window pages over the chat (picture editor, preview) go.
    readonly property Item overlayLayer: T.Overlay.overlay

    color: AppTheme.chatBackground

    ChatPageState {
        id: pageState
        inputText: inputBar.field.text
        onDraftRestored: function(text) {
            if (inputBar.field.text.length > 0)
                return
            inputBar.field.text = text
            inputBar.field.cursorPosition = text.length
        }
        onClearInputRequested: inputBar.field.clear()
        onScrollToIndexRequested: function(index) { messageArea.showIndex(index) }
        // A member's avatar held in a group: "@name " goes into the input.
        onMentionRequested: function(userId, name) {
            inputBar.applyEdit(inputState.mentionUserFromAvatar(userId, name, inputBar.field.text,
                                                                inputBar.field.selectionStart, inputBar.field.selectionEnd))
            inputBar.field.forceActiveFocus()
        }
        // Profiles and cards open the pages registered for them; without
        // one the tap does nothing.
        onProfileRequested: function(userId, groupConversationId) {
            header.openProfileOf(userId, groupConversationId)
        }
        onCardRequested: function(card, messageId) {
            const cardPage = FeaturePages.urlOf(FeaturePages.CardProfile)
            if (cardPage.toString() !== "")
                header.openPage(cardPage, { card: card, messageId: messageId })
            else if (card.isGroup !== true && (card.userId ?? "") !== "")
                header.openProfileOf(String(card.userId), "")
        }
        // A quoted or pinned message not loaded: the conversation opens again
        // at it, as the pane's only page, else in place of this page's route.
        // Made as every opener makes a chat page: one made from a component
        // of this page would live in this page's context and end with it,
        // its controller gone and its skeleton left on screen.
        onDeleteConfirmationRequested: function(messageId, text) {
            deleteDialog.messageId = messageId
            deleteDialog.text = text
            deleteDialog.open()
        }
        // The target picker is the composition root's page: one conversation
        // chosen, or none when the user goes back.
        onForwardTargetRequested: function(excludedConversationId) {
            const url = FeaturePages.urlOf(FeaturePages.ForwardTargetPicker)
            const component = url.toString() !== "" ? Qt.createComponent(url) : null
            const made = component !== null && component.status === Component.Ready
                ? component.createObject(null, { excludedConversationId: excludedConversationId }) : null
            const picker = made as ConversationPickerPage
            if (picker === null) {
                pageState.forwardCancelled()
                return
            }
            picker.picked.connect(function(conversationId) { pageState.forwardTargetChosen(conversationId) })
            picker.cancelled.connect(function() { pageState.forwardCancelled() })
            DetailPane.pushRoute(page, picker)
        }
        onReportRequested: function(targetId, targetType) {
            const url = FeaturePages.urlOf(FeaturePages.ReportDialog)
            const component = url.toString() !== "" ? Qt.createComponent(url) : null
            const sheet = component !== null && component.status === Component.Ready
                ? component.createObject(page, { targetId: targetId, targetType: targetType }) : null
            if (sheet === null)
                return
            sheet.closed.connect(function() { sheet.destroy() })
            sheet.open()
        }
        // Picked pictures before they leave: one in the editor, whose
        // "发送" answers it, several in the preview.
        onPicturesReviewRequested: function(paths) {
            if (paths.length === 1) {
                const editor = pictureEditor.createObject(page, { parent: page.overlayLayer, imagePath: paths[0], confirmLabel: "发送" })
                editor.finished.connect(function(path) { pageState.picturesReviewed(path === "" ? [] : [path]) })
            } else {
                const preview = picturePreview.createObject(page, { parent: page.overlayLayer, picturePaths: paths })
                preview.finished.connect(function(answered) { pageState.picturesReviewed(answered) })
            }
        }
        onReopenAtSeqRequested: function(seqId) {
            const args = Object.assign({}, page.conversation)
            args.id = page.controller.conversationId
            args.jumpToSeqId = seqId
            const made = ChatPages.page(args, page.inDetailPane)
            if (made === null)
                return
            if (page.inDetailPane)
                DetailPane.openDetailPage(page, made)
            else if (page.StackView.view !== null)
                page.StackView.view.replace(page, made)
            else
                DetailPane.pushRoute(page, made)
        }
    }
    ChatInputState {
        id: inputState
        inputBlockedByMute: page.controller !== null && page.controller.inputBlockedByMute
        onSent: messageArea.scrollToNewest()
    }
    ChatInputBarState {
        id: barState
        inputState: inputState
        isGroup: page.controller !== null && page.controller.isGroup
        isOfficialAccount: page.controller !== null && page.controller.isOfficialAccount
        onStartCallRequested: function(callType) { pageState.startCall(callType) }
    }

    // Quoting a message (the rows' reply action): the quote bar shows it
    // and the next text carries it.
    function quoteMessage(messageId) { pageState.quoteMessage(messageId) }

    Component.onCompleted: {
        pageState.conversation = page.conversation
        pageState.jumpTargetSeqId = page.jumpTargetSeqId
        pageState.openedFromNotification = page.openedFromNotification
        pageState.attachInput(inputState)
        pageState.open()
        inputBar.field.forceActiveFocus()
    }
    Component.onDestruction: pageState.close(pageState.inputText)
    // A page taken off its stack (replaced in the pane, popped as a route)
    // ends there: its controller stops and its draft is saved at once.
    StackView.onRemoved: page.destroy()
    onConversationChanged: if (pageState.controller !== null) pageState.conversation = page.conversation

    // Scroll tries for a message not listed yet go once per drawn frame.
    Connections {
        target: page.Window.window
        enabled: pageState.scrollPending
        function onFrameSwapped() { pageState.frameDrawn() }
    }

    ChatPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        pageState: pageState
        controller: page.controller
        wide: page.wide
        inDetailPane: page.inDetailPane
        showBackInPane: page.showBackInPane
    }

    Column {
        id: banners
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        GroupAnnouncementBanner {
            width: parent.width
            shown: page.controller !== null && page.controller.isGroup && page.controller.showAnnouncement
                   && page.controller.announcementText.length > 0
            text: page.controller !== null ? page.controller.announcementText : ""
            onCloseRequested: page.controller.dismissAnnouncement()
        }
        PinnedMessagesBar {
            width: parent.width
            pinned: page.controller !== null ? page.controller.pinnedMessages : []
            canUnpin: page.controller !== null && page.controller.canManagePins
            onOpenRequested: function(entry) { pageState.openPinnedMessage(entry) }
            onUnpinRequested: function(messageId) { pageState.unpinFromBar(messageId) }
        }
    }

    ChatMessageArea {
        id: messageArea
        anchors { left: parent.left; right: parent.right; top: banners.bottom; bottom: bottomArea.top }
        pageState: pageState
        controller: page.controller
        onTapped: {
            inputBar.field.focus = false
            inputState.closeEmojiPanel()
        }
    }

    Item {
        id: bottomArea
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        readonly property bool muted: page.controller !== null && page.controller.inputBlockedByMute
        readonly property bool selecting: pageState.selectionMode
        height: selecting ? selectionBar.height : muted ? muteBanner.height : inputBar.height

        MessageSelectionBar {
            id: selectionBar
            width: parent.width
            visible: bottomArea.selecting
            selectedCount: pageState.selectedCount
            onReportRequested: pageState.reportSelected()
            onForwardRequested: function(merged) { pageState.forwardSelected(merged) }
            onDeleteRequested: {
                deleteDialog.messageId = ""
                deleteDialog.text = pageState.deleteSelectedPromptText()
                deleteDialog.open()
            }
        }

        MutedInputBanner {
            id: muteBanner
            width: parent.width
            visible: bottomArea.muted && !bottomArea.selecting
            selfMuted: page.controller !== null && page.controller.selfMuted
        }
        ChatInputBar {
            id: inputBar
            width: parent.width
            visible: !bottomArea.muted && !bottomArea.selecting
            barState: barState
            inputState: inputState
            members: page.controller !== null ? page.controller.members : ({})
            myUserId: page.controller !== null ? page.controller.myUserId : ""
            conversation: page.conversation
            mentionActive: page.controller !== null && page.controller.mentionActive
            mentionQuery: page.controller !== null ? page.controller.mentionQuery : ""
            mentionAt: page.controller !== null ? page.controller.mentionAt : -1
            onInputChanged: function(text, cursor) {
                if (page.controller !== null)
                    page.controller.onInputChanged(text, cursor)
            }
            onPickFileRequested: inputState.pickFile()
            onPickMediaRequested: inputState.pickMedia()
        }
    }

    DeleteMessageDialog {
        id: deleteDialog
        // The message of the menu, or "" for the multi-select's selection.
        property string messageId
        onConfirmed: {
            if (messageId !== "")
                pageState.confirmDelete(messageId)
            else
                pageState.deleteSelected()
        }
    }

    FileDropOverlay {
        anchors.fill: parent
        inputState: inputState
    }

    // Each dialog is made while its state asks for it and goes with it. A
    // popup is no item, so an empty item holds it in the page: its window
    // is the page's when it opens itself.
    Repeater {
        model: pageState.sendFilesDialog !== null ? 1 : 0
        delegate: Item {
            SendFilesDialog { dialogState: pageState.sendFilesDialog }
        }
    }
    Component { id: pictureEditor; ImageEditorPage {} }
    Component { id: picturePreview; ImageSendPreviewPage {} }
    Repeater {
        model: pageState.sendImagePath !== "" ? 1 : 0
        delegate: Item {
            SendImageDialog {
                imagePath: pageState.sendImagePath
                onConfirmed: function(file) { pageState.confirmSendImage(file) }
                onDismissed: pageState.cancelSendImage()
            }
        }
    }
}
