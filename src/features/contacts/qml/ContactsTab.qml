pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Contacts

// The contacts tab: the title bar, the search field, the three entries,
// the friends in sections by index letter with the index bar and the
// letter bubble, or the search results while a search is applied.
Rectangle {
    id: tab
    objectName: "contactsTab"
    color: AppTheme.pageBackground

    readonly property alias tabState: tabState
    // The search text, shared by the field above the list and the one above
    // the results (both edit the same search).
    property string searchText

    ContactsTabState {
        id: tabState
        headerBlockHeight: list.headerItem ? list.headerItem.height : 0
        onScrollRequested: function(offset) {
            scrollAnimation.to = Math.max(0, Math.min(offset, Math.max(0, list.contentHeight - list.height)))
            scrollAnimation.restart()
        }
    }

    Component { id: requestsPage; FriendRequestsPage { embedded: true } }
    Component { id: searchPage; UserSearchPage {} }

    // A contact's profile: the pane's root on wide layouts (the row stays
    // marked), a pushed page on narrow ones.
    function openContact(entry) {
        const inPane = DetailPane.maybeOf(tab) !== null
        tabState.selectedContactId = inPane ? (entry.id || "") : ""
        ProfilePages.openContact(tab, entry, inPane)
    }
    // A page another feature registered (the saved groups, the channels),
    // as the pane's only page; nothing while none is registered.
    function openFeaturePage(url) {
        if (url.toString().length === 0)
            return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return
        tabState.selectedContactId = ""
        DetailPane.openDetailPage(tab, component)
    }

    function openChat(entry) {
        const args = Object.assign({}, entry)
        args.id = entry.conversationId || entry.id
        args.conversationId = args.id
        args.peerUserId = entry.id
        args.peerId = entry.id
        args.type = 0
        const chat = ChatPages.page(args, DetailPane.maybeOf(tab) !== null)
        if (chat)
            DetailPane.pushDetailPage(tab, chat)
    }
    function openUserSearch() {
        const page = searchPage.createObject(null)
        page.Component.destruction.connect(tabState.reloadPendingRequestCount)
        DetailPane.pushDetailPage(tab, page)
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        Text {
            textFormat: Text.PlainText
            id: title
            objectName: "contactsTitle"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: "通讯录"
            font.pixelSize: AppTextSizes.title40; font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Rectangle {
            anchors { left: title.left; top: title.bottom; topMargin: 2 }
            width: 20; height: 3; radius: AppRadius.bar
            color: AppTheme.accent
        }
        AppIcon {
            objectName: "addFriendButton"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            name: "person"; size: 22; color: AppTheme.titleText
            Text { textFormat: Text.PlainText; anchors { right: parent.right; top: parent.top; rightMargin: -6; topMargin: -6 }
                   text: "+"; font.pixelSize: AppFixedText.glyph13; font.bold: true; color: AppTheme.titleText }
            TapHandler { onTapped: tab.openUserSearch() }
        }
    }

    Rectangle {
        id: panel
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        radius: AppRadius.r12
        color: AppTheme.card

        TextField {
            id: search
            objectName: "contactsSearchField"
            visible: tabState.showingResults
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            placeholderText: "搜索"
            text: tab.searchText
            onTextEdited: { tab.searchText = text; tabState.onSearchChanged(text) }
        }

        ListView {
            id: list
            objectName: "contactsList"
            anchors.fill: parent
            clip: true
            visible: !tabState.showingResults
            model: tabState.loading ? [] : tabState.sections
            NumberAnimation on contentY {
                id: scrollAnimation
                running: false
                duration: 300
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            // The header and the footer come from files of their own and
            // are given their values from here: a view's header or footer
            // made from a component of this (bound) file is never made.
            header: Qt.createComponent("ContactsListHeader.qml")
            footer: Qt.createComponent("ContactsListFooter.qml")
            Binding {
                target: list.headerItem
                property: "width"
                value: list.width
                when: list.headerItem !== null
                restoreMode: Binding.RestoreNone
            }
            Binding {
                target: list.headerItem
                property: "tabState"
                value: tabState
                when: list.headerItem !== null
                restoreMode: Binding.RestoreNone
            }
            Binding {
                target: list.headerItem
                property: "searchText"
                value: tab.searchText
                when: list.headerItem !== null
                restoreMode: Binding.RestoreNone
            }
            Connections {
                target: list.headerItem as ContactsListHeader
                function onSearchEdited(text) { tab.searchText = text; tabState.onSearchChanged(text) }
                function onNewFriendsTapped() {
                    tabState.selectedContactId = ""
                    DetailPane.openDetailPage(tab, requestsPage)
                    tabState.reloadPendingRequestCount()
                }
                function onFeaturePageTapped(pageUrl) { tab.openFeaturePage(pageUrl) }
            }
            delegate: Column {
                id: section
                required property var modelData
                width: list.width
                Rectangle {
                    objectName: "sectionHeader_" + section.modelData.key
                    width: parent.width; height: 28
                    color: AppTheme.pageBackground
                    Text {
                        textFormat: Text.PlainText
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        text: section.modelData.key
                        font.pixelSize: AppTextSizes.small26; font.weight: Font.DemiBold; color: AppTheme.secondaryText
                    }
                }
                Repeater {
                    model: section.modelData.entries
                    ContactRowDelegate {
                        required property var modelData
                        required property int index
                        width: section.width
                        entry: modelData
                        last: index === section.modelData.entries.length - 1
                        selected: tabState.selectedContactId !== "" && tabState.selectedContactId === modelData.id
                        onTapped: tab.openContact(modelData)
                        onMenuRequested: { actionMenu.entry = modelData; actionMenu.popup() }
                    }
                }
            }
        }

        ContactIndexBar {
            visible: !tabState.loading && !tabState.showingResults
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            tabState: tabState
        }

        ListView {
            id: results
            objectName: "contactSearchResults"
            visible: tabState.showingResults
            anchors { left: parent.left; right: parent.right; top: search.bottom; bottom: parent.bottom; topMargin: 8 }
            clip: true
            model: tabState.searchResults
            delegate: ContactRowDelegate {
                required property var modelData
                width: results.width
                entry: modelData
                highlight: tabState.appliedQuery
                onTapped: ProfilePages.openContact(tab, modelData, false)
                onMenuRequested: { actionMenu.entry = modelData; actionMenu.popup() }
            }
            Column {
                anchors.centerIn: parent
                visible: results.count === 0
                spacing: 8
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "persons"; size: 48; color: AppTheme.placeholderText }
                Text { textFormat: Text.PlainText; objectName: "noContactsFound"; text: "未找到联系人"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.body28 }
            }
        }
    }

    Rectangle {
        objectName: "letterBubble"
        visible: tabState.overlayLetter !== ""
        anchors.centerIn: parent
        width: 56; height: 56; radius: AppRadius.r8
        color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.9)
        scale: visible ? 1 : 0.5
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutBack } }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: tabState.overlayLetter === "#" ? "★" : tabState.overlayLetter
            color: AppTheme.onAccent; font.pixelSize: AppTextSizes.headline48; font.bold: true
        }
    }

    ReportDialog { id: reportDialog }

    // A contact's actions (right click or long press).
    AppMenu {
        id: actionMenu
        objectName: "contactActionMenu"
        property var entry: ({})
        AppMenuItem { objectName: "contactActionMessage"; text: "发消息"; onTriggered: tab.openChat(actionMenu.entry) }
        AppMenuItem {
            objectName: "contactActionCall"
            text: "拨打电话"
            visible: PersonCalls.available() && tabState.canCall(actionMenu.entry)
            height: visible ? implicitHeight : 0
            onTriggered: { callSheet.entry = actionMenu.entry; callSheet.open() }
        }
        AppMenuItem {
            objectName: "contactActionReport"
            text: "投诉"
            onTriggered: { reportDialog.targetId = actionMenu.entry.id || ""; reportDialog.open() }
        }
    }

    CallTypeSheet {
        id: callSheet
        namePrefix: "contactCallSheet"
        property var entry: ({})
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        onPicked: function(callType) {
            const entry = callSheet.entry
            PersonCalls.start(entry.id || "", callType, entry.name || "", entry.avatar || "")
        }
    }
}
