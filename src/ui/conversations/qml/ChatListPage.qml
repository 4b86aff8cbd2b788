import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Conversations

// The message tab: header, syncing bar, skeleton, empty state, the list of
// tiles with their context actions, pull to refresh and the load-more row.
// Opening a tile shows the conversation in the detail pane (wide) or as a
// route (narrow).
Rectangle {
    id: page
    objectName: "chatListPage"
    color: AppTheme.pageBackground

    readonly property alias pageState: pageState
    // Whole-list store reads so far (the probe watches them).
    readonly property int localReads: pageState.localReads

    ChatListPageState { id: pageState }

    Component {
        id: openedChat
        Rectangle {
            id: openedRoot
            property string title
            property string conversationId
            property var conversation
            // The list's state, told that the route closed.
            property ChatListPageState listState
            objectName: "openedConversation"
            color: AppTheme.pageBackground
            Text {
                objectName: "openedConversationTitle"
                anchors { top: parent.top; left: parent.left; margins: 16 }
                text: parent.title
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.title36; font.weight: Font.DemiBold
                color: AppTheme.titleText
            }
            Component.onDestruction: if (openedRoot.listState) openedRoot.listState.routeClosed(openedRoot.conversationId)
        }
    }

    // A feature's page as a route; a created group reloads the list from
    // the server.
    function pushFeatureRoute(url, reloadsOnCreate) {
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return
        const route = component.createObject(null)
        if (route === null)
            return
        if (reloadsOnCreate)
            reloadWhenCreated(route)
        DetailPane.pushRoute(page, route)
    }

    // Only the pages that create a group have the signal; they say on
    // closing whether they created one. The route is any page's object.
    function reloadWhenCreated(route) {
        if (route.closed !== undefined)
            route.closed.connect(function(created) { if (created) page.pageState.reloadConversations() })
    }

    function open(conversationId) {
        const inPane = DetailPane.maybeOf(list) !== null
        showOpened(pageState.openConversation(conversationId, inPane), inPane)
    }

    // The chat page's arguments as openConversation answers them; none for a
    // conversation that is no longer listed.
    function showOpened(args, inPane) {
        if (!args.id)
            return
        const built = pageState.chatPageFor(args, inPane)
        const chat = built !== null ? built : openedChat.createObject(null, { title: args.name, conversationId: args.id, conversation: args, listState: page.pageState })
        DetailPane.openDetailPage(list, chat)
    }

    Item {
        id: header
        objectName: "chatListHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        Text {
            textFormat: Text.PlainText
            id: headerTitle
            objectName: "chatListTitle"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            // Never under the search entry: the entry gives way first (see
            // its width), and what still does not fit is elided.
            width: Math.min(implicitWidth, Math.max(0, searchEntry.x - 12 - x
                                                    - (versionLabel.visible ? versionLabel.width + 8 : 0)))
            elide: Text.ElideRight
            text: pageState.isSyncing ? "消息(收取中...)" : "消息"
            font.pixelSize: AppTextSizes.title40; font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        // The running version; a tap checks for a newer one, a red dot
        // marks one found.
        VersionLabelState { id: versionState }
        Text {
            textFormat: Text.PlainText
            id: versionLabel
            objectName: "chatListVersionLabel"
            visible: versionState.versionLabel.length > 0
            anchors { left: headerTitle.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: versionState.versionLabel
            font.pixelSize: AppTextSizes.caption24
            color: AppTheme.tabLabel
            Rectangle {
                objectName: "chatListVersionDot"
                visible: versionState.hasUpdate
                anchors { left: parent.right; bottom: parent.top; leftMargin: -2; bottomMargin: -4 }
                width: 6; height: 6; radius: width / 2
                color: AppTheme.danger
            }
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: versionState.checkManually() }
        }
        // "+": creating a group and adding a friend, each a route over the
        // list; an entry shows once its feature registered its page.
        Rectangle {
            id: addButton
            objectName: "chatListAddButton"
            readonly property url createGroupUrl: FeaturePages.urlOf(FeaturePages.CreateGroup)
            readonly property url userSearchUrl: FeaturePages.urlOf(FeaturePages.UserSearch)
            readonly property bool hasCreateGroup: FeaturePages.has(FeaturePages.CreateGroup)
            readonly property bool hasUserSearch: FeaturePages.has(FeaturePages.UserSearch)
            visible: hasCreateGroup || hasUserSearch
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            width: 32; height: 32; radius: width / 2
            color: addTap.pressed ? AppTheme.inputFill : "transparent"
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "+"
                font.pixelSize: AppFixedText.glyph24
                color: AppTheme.titleText
            }
            TapHandler { id: addTap; onTapped: addMenu.open() }
            // A dark panel under the button, its arrow pointing up at it.
            Popup {
                id: addMenu
                objectName: "chatListAddMenu"
                readonly property int arrowSize: 8
                width: 200
                x: addButton.width / 2 + 22 - width
                y: addButton.height + 4
                padding: 6
                topPadding: 6 + arrowSize
                background: Item {
                    Rectangle {
                        width: 12; height: 12
                        rotation: 45
                        x: parent.width - 22 - width / 2
                        y: addMenu.arrowSize - height / 2 + 1
                        color: AppTheme.stageControl
                    }
                    Rectangle {
                        anchors { fill: parent; topMargin: addMenu.arrowSize }
                        radius: AppRadius.r8
                        color: AppTheme.stageControl
                    }
                }
                contentItem: Column {
                    PopupMenuItemTile {
                        objectName: "addMenuCreateGroup"
                        width: parent.width
                        icon: "persons"
                        label: "创建群聊"
                        visible: addButton.hasCreateGroup
                        height: visible ? 44 : 0
                        onCloseRequested: addMenu.close()
                        onActivated: page.pushFeatureRoute(addButton.createGroupUrl, true)
                    }
                    PopupMenuItemTile {
                        objectName: "addMenuAddFriend"
                        width: parent.width
                        icon: "personAdd"
                        label: "添加朋友"
                        visible: addButton.hasUserSearch
                        height: visible ? 44 : 0
                        onCloseRequested: addMenu.close()
                        onActivated: page.pushFeatureRoute(addButton.userSearchUrl, false)
                    }
                }
            }
        }
        // The entry to the full-page search, pushed as a route.
        Rectangle {
            id: searchEntry
            objectName: "globalSearchButton"
            anchors { right: addButton.visible ? addButton.left : parent.right; rightMargin: addButton.visible ? 8 : 12
                      verticalCenter: parent.verticalCenter }
            // Half the header at most, and narrower where the title needs
            // the room, down to what shows its icon and word.
            readonly property real titleRoom: 16 + headerTitle.implicitWidth + 12
                                              + (versionLabel.visible ? versionLabel.width + 8 : 0)
            width: Math.max(searchRow.implicitWidth + 24,
                            Math.min(220, parent.width / 2, parent.width - anchors.rightMargin
                                     - (addButton.visible ? addButton.width + addButton.anchors.rightMargin : 0)
                                     - titleRoom))
            height: 32
            radius: height / 2
            color: AppTheme.inputFill
            Row {
                id: searchRow
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 6
                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 14; color: AppTheme.secondaryText }
                Text { textFormat: Text.PlainText; text: "搜索"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.body28 }
            }
            // By its file, not by a component of this page: the page is
            // rebuilt when the window crosses the wide/narrow width, and a
            // route made from one of its components would lose its context.
            TapHandler { onTapped: DetailPane.pushRoute(page, Qt.resolvedUrl("GlobalSearchPage.qml")) }
        }
    }

    // The connection as the real-time client reports it: nothing while
    // connected; "连接中..." while connecting; otherwise "连接已断开" with a
    // "重连" pill, the whole strip a tap to reconnect.
    Rectangle {
        id: connectionBanner
        objectName: "connectionBanner"
        readonly property string linkState: page.pageState.connectionState
        readonly property bool connecting: linkState === "connecting"
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        visible: linkState !== "connected"
        height: visible ? 36 : 0
        color: AppTheme.inputFill
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: connectionBanner.connecting
                running: visible
                width: 16; height: 16
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !connectionBanner.connecting
                name: "wifiWarning"; size: 16; color: AppTheme.danger
            }
            Text {
                textFormat: Text.PlainText
                objectName: "connectionBannerText"
                anchors.verticalCenter: parent.verticalCenter
                text: connectionBanner.connecting ? "连接中..." : "连接已断开"
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 500)
                color: connectionBanner.connecting ? AppTheme.titleText : AppTheme.danger
            }
        }
        Rectangle {
            objectName: "connectionRetryPill"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            visible: !connectionBanner.connecting
            // Grows with the text size, so the word stays inside the pill.
            width: retryText.implicitWidth + 20; height: Math.max(22, retryText.implicitHeight + 2); radius: height / 2
            color: AppTheme.accent
            Text {
                textFormat: Text.PlainText
                id: retryText
                anchors.centerIn: parent
                text: "重连"
                font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale, 500)
                color: AppTheme.onAccent
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !connectionBanner.connecting
            onClicked: page.pageState.reconnectTapped()
        }
    }

    Column {
        id: skeleton
        objectName: "chatListSkeleton"
        anchors { left: parent.left; right: parent.right; top: connectionBanner.bottom }
        visible: (pageState.isLoading || pageState.isSyncing) && list.count === 0
        Repeater {
            model: 6
            Item {
                width: parent ? parent.width : 0; height: 72
                Rectangle { x: 16; y: 16; width: 40; height: 40; radius: AppRadius.r6; color: AppTheme.secondaryFill }
                Rectangle { x: 68; y: 18; width: parent.width * 0.4; height: 12; radius: AppRadius.r3; color: AppTheme.secondaryFill }
                Rectangle { x: 68; y: 42; width: parent.width * 0.6; height: 10; radius: AppRadius.r3; color: AppTheme.secondaryFill }
            }
        }
    }

    // Only once nothing is coming: while a sync runs the list may still
    // fill, and the skeleton stands in.
    ConversationListEmptyState {
        anchors.centerIn: parent
        visible: !pageState.isLoading && !pageState.isSyncing && list.count === 0
    }

    ConversationListFrame {
        id: listFrame
        anchors { left: parent.left; right: parent.right; top: connectionBanner.bottom; bottom: parent.bottom }
        pageState: page.pageState
        onTileOpened: function(conversationId) { page.open(conversationId) }
        onTileMenuRequested: function(tile, conversationId, pinned, muted, x, y) {
            actions.showFor(tile, conversationId, pinned, muted, x, y)
        }

        ListView {
            id: list
            objectName: "conversationList"
            anchors.fill: parent
            clip: true
            model: page.pageState.model
            boundsBehavior: Flickable.DragOverBounds
            reuseItems: true

            property bool pulled: false
            // The row count when the last older page was asked for: the page
            // state says it is idle again before the rows of that page are in
            // the model, and the list must not take that moment for the end of
            // a shorter list. A drag or flick by the user allows asking again
            // (after a failed page, say).
            property int requestedAtCount: -1
            onContentYChanged: {
                if (contentY < -64 && dragging) pulled = true
                if (dragging || flicking) requestedAtCount = -1
                loadMoreIfAtEnd()
            }
            onDraggingChanged: if (!dragging && pulled) { pulled = false; page.pageState.refresh() }
            // After the model changed the rows' layout is not done yet (the
            // content height is still the old one), so those checks lay the
            // list out first; otherwise one page's arrival asks for the next.
            onCountChanged: relayoutSoon.restart()
            onHeightChanged: loadMoreIfAtEnd()

            // The next older page is asked for whenever the load-more row is in
            // view: after scrolling to it, and again after each page that still
            // leaves it in view (a list shorter than the window). The controller
            // drops a request while one is running or the cursor did not move.
            function loadMoreIfAtEnd() {
                if (page.pageState.hasMore && count > 0 && count !== requestedAtCount
                        && footerItem && footerItem.height > 0
                        && contentY + height >= originY + contentHeight - footerItem.height) {
                    requestedAtCount = count
                    page.pageState.loadMore()
                }
            }
            function relayoutAndLoadMore() {
                forceLayout()
                loadMoreIfAtEnd()
            }
            Connections {
                target: page.pageState
                function onStateChanged() { relayoutSoon.restart() }
            }
            // Once the current turn of the event loop is done, however many
            // changes it brought.
            Timer {
                id: relayoutSoon
                interval: 0
                onTriggered: list.relayoutAndLoadMore()
            }

            // The header and the footer are as wide as the list's content and
            // as tall as the page's state says, from here.
            header: Item {
                width: parent ? parent.width : 0
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: parent.height > 0
                    text: "正在刷新..."
                    color: AppTheme.secondaryText
                }
            }
            Binding {
                target: list.headerItem
                property: "height"
                value: page.pageState.refreshing ? 36 : 0
            }

            delegate: ConversationTile {
                id: row
                readonly property ConversationListFrame frame: row.ListView.view ? row.ListView.view.parent as ConversationListFrame : null
                selected: !!row.frame && row.conversationId === row.frame.pageState.selectedConversationId
                width: row.ListView.view ? row.ListView.view.width : 0
                onClicked: row.frame.tileOpened(row.conversationId)
                onContextRequested: function(x, y) { row.frame.tileMenuRequested(row, row.conversationId, row.pinned, row.muted, x, y) }
            }

            footer: Item {
                objectName: "loadMoreRow"
                width: parent ? parent.width : 0
                visible: height > 0
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "加载中..."; color: AppTheme.secondaryText }
            }
            Binding {
                target: list.footerItem
                property: "height"
                value: page.pageState.hasMore && list.count > 0 ? 48 : 0
            }
        }
    }

    AppMenu {
        id: actions
        objectName: "conversationActions"
        property string targetId
        property bool targetPinned
        property bool targetMuted
        function showFor(item, id, pinned, muted, x, y) {
            targetId = id; targetPinned = pinned; targetMuted = muted
            popup(item, x, y)
        }
        AppMenuItem {
            objectName: "actionPin"
            text: actions.targetPinned ? "取消置顶" : "置顶"
            onTriggered: pageState.togglePinned(actions.targetId)
        }
        AppMenuItem {
            objectName: "actionMute"
            text: actions.targetMuted ? "取消免打扰" : "免打扰"
            onTriggered: pageState.toggleMuted(actions.targetId)
        }
        AppMenuItem {
            objectName: "actionDelete"
            text: "删除"
            destructive: true
            onTriggered: { confirm.targetId = actions.targetId; confirm.open() }
        }
    }

    AppDialog {
        id: confirm
        objectName: "deleteConversationDialog"
        property string targetId
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: "删除对话"
        Label {
            objectName: "deleteConversationText"
            text: "删除后将清空与\"" + pageState.displayNameOf(confirm.targetId) + "\"的聊天记录。"
            textFormat: Text.PlainText
            color: AppTheme.titleText
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: AppSpacing.s8
            padding: AppSpacing.s12
            AppButton {
                objectName: "deleteConfirmButton"
                kind: "destructive"
                text: "删除"
                onClicked: confirm.accept()
            }
            AppButton {
                objectName: "deleteCancelButton"
                text: "取消"
                onClicked: confirm.reject()
            }
        }
        onAccepted: pageState.deleteConfirmed(targetId)
    }
}
