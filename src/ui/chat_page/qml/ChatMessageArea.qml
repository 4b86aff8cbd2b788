pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.ChatPage
import Quorvane.Media
import Quorvane.Messages

// The message area: the skeleton while the first page loads, then the
// reversed list (row 0, the newest message, at the bottom; offset 0 shows
// it) or the empty state. Over it float the scroll-to-latest button and
// the unread banner.
Item {
    id: root

    property ChatPageState pageState
    property ChatMessageController controller

    signal tapped()

    readonly property bool loading: controller === null || controller.initialLoading
    readonly property alias list: list

    // Brings a row into the middle of the view.
    function showIndex(index) {
        list.positionViewAtIndex(index, ListView.Center)
    }
    // After a send: the list goes to its newest end, also from far up.
    function scrollToNewest() {
        list.forceLayout()
        toLatest.to = list.originY + list.contentHeight - list.height
        toLatest.restart()
    }
    // The distance from the newest end, and the largest one.
    function fromNewest() { return Math.max(0, list.originY + list.contentHeight - list.height - list.contentY) }
    function extent() { return Math.max(0, list.contentHeight - list.height) }

    TapHandler { onTapped: root.tapped() }

    // The viewer of the conversation's pictures and videos over everything,
    // at the tapped one among the loaded ones (its items built now).
    Component { id: mediaViewer; ImageViewerPage {} }
    // A picture fades in and grows out of its bubble; a video slides in.
    function openViewer(messageId, bubble) {
        if (root.pageState === null)
            return
        // Handed as one object: the items stay on the C++ side.
        const gallery = root.pageState.galleryAt(messageId)
        if (gallery.count === 0)
            return
        const picture = !!bubble && bubble.bubbleKind === "image"
        const from = picture ? bubble.mapToItem(null, 0, 0, bubble.width, bubble.height) : Qt.rect(0, 0, 0, 0)
        const viewerPage = mediaViewer.createObject(null, { gallery: gallery, openFrom: from })
        if (picture)
            DetailPane.pushFadeRoute(root, viewerPage)
        else
            DetailPane.pushRoute(root, viewerPage)
    }

    // A web link of a message goes through the external link page.
    Component { id: linkPage; ExternalLinkPage {} }
    Connections {
        target: root.pageState
        function onExternalLinkRequested(url) {
            DetailPane.pushRoute(root, linkPage.createObject(null, { title: "", url: url }))
        }
    }
    // A file opens its detail page, given only what the row read from the
    // message: the page itself refuses addresses a sender may not name.
    Component { id: filePage; FileDetailPage {} }
    function openFile(messageId, url, name, size) {
        DetailPane.pushRoute(root, filePage.createObject(null, { url: url, name: name, size: size, messageKey: messageId }))
    }

    // The message menu of a row; the chosen action goes to the page state
    // once the menu has closed.
    MessageContextMenu {
        id: messageMenu
        property string messageId
        onChosen: function(key) {
            if (root.pageState !== null)
                root.pageState.messageMenuChosen(messageId, key)
        }
    }
    function openMessageMenu(bubble, messageId, pointer, own) {
        if (root.pageState === null)
            return
        const entries = root.pageState.messageMenuItems(messageId)
        if (entries.length === 0)
            return
        messageMenu.messageId = messageId
        messageMenu.showAt(bubble, pointer, entries, own)
    }

    // "转文字": the transcript goes to the voice bubble; a failure is told.
    MessageTranscribeState {
        id: transcriber
        onCloseRequested: function(action) {
            if (action === "asr_failed")
                AppToast.show("语音识别失败，请重试", AppToast.Info)
        }
    }
    Connections {
        target: root.pageState
        function onTranscribeRequested(message) {
            transcriber.message = message
            transcriber.transcribe()
        }
    }

    // A merged chat history opens its viewer over the chat.
    Component { id: recordViewer; ChatRecordViewerPage {} }
    function openMergedHistory(content) {
        DetailPane.pushRoute(root, recordViewer.createObject(null, { messages: MergedHistoryRules.messages(content) }))
    }

    MessageListSkeleton {
        anchors.fill: parent
        visible: root.loading
    }

    ChatEmptyState {
        anchors.fill: parent
        visible: !root.loading && list.count === 0
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        visible: !root.loading && count > 0
        verticalLayoutDirection: ListView.BottomToTop
        model: root.pageState !== null ? root.pageState.messageModel : null
        spacing: 0
        topMargin: 8
        bottomMargin: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        delegate: ChatMessageDelegate {
            width: ListView.view.width
            pageState: root.pageState
            controller: root.controller
            onMediaRequested: function(messageId, bubble) { root.openViewer(messageId, bubble) }
            onFileRequested: function(messageId, url, name, size) { root.openFile(messageId, url, name, size) }
            onMenuRequested: function(bubble, messageId, pointer, own) { root.openMessageMenu(bubble, messageId, pointer, own) }
            onMergedHistoryRequested: function(content) { root.openMergedHistory(content) }
        }
        // The top of a reversed list is its footer: older history exists.
        // Made from its own file, since a list makes its footer outside
        // this file's context; kept by the area, which it belongs to.
        footer: Qt.createComponent("MessageHistoryTop.qml", Component.PreferSynchronous, root)
        onContentYChanged: if (root.pageState !== null) root.pageState.onScroll(root.fromNewest(), root.extent())
        onContentHeightChanged: if (root.pageState !== null) root.pageState.onScroll(root.fromNewest(), root.extent())

        NumberAnimation {
            id: toLatest
            target: list
            property: "contentY"
            duration: 300
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.165, 0.84, 0.44, 1.0, 1.0, 1.0]
            // The rows laid out on the way change the content's height
            // (estimated for rows never built): end exactly at the newest.
            onFinished: list.positionViewAtBeginning()
        }
    }

    Binding {
        target: list.footerItem
        property: "controller"
        value: root.controller
        when: list.footerItem !== null
        restoreMode: Binding.RestoreNone
    }

    ScrollToLatestButton {
        anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: 12 }
        shown: root.pageState !== null && root.pageState.showScrollToBottom
        onPressed: {
            toLatest.to = list.originY + list.contentHeight - list.height
            toLatest.restart()
        }
    }

    Rectangle {
        objectName: "unreadBanner"
        anchors { right: parent.right; rightMargin: 16; top: parent.top; topMargin: 8 }
        visible: root.pageState !== null && root.pageState.showUnreadBanner
        width: bannerText.implicitWidth + 28
        height: 30
        radius: height / 2
        color: AppTheme.card
        border.color: AppTheme.divider
        Text {
            textFormat: Text.PlainText
            id: bannerText
            objectName: "unreadBannerText"
            anchors.centerIn: parent
            text: "↑" + (root.controller !== null ? root.controller.unreadBannerText : "")
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.accent
        }
        MouseArea { anchors.fill: parent; onClicked: root.pageState.unreadBannerTapped() }
    }
}
